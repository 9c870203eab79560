// The detection run in flight, at most one: the run's own code (detection/run) starts it and lets
// it go; loading another document stops it.

export interface DetectionRun {
  controller: AbortController;
  documentId: string;
  /** Completed: the person can act on the result while the stored list is still being read. */
  finishing: boolean;
}

let activeRun: DetectionRun | null = null;

export function currentRun(): DetectionRun | null {
  return activeRun;
}

export function setCurrentRun(run: DetectionRun | null): void {
  activeRun = run;
}

export function isDetectionRunning(documentId?: string): boolean {
  if (!activeRun) return false;
  return documentId === undefined || activeRun.documentId === documentId;
}

/** Stops the run in flight (only the one of that document when an id is given); the store stays. */
export function abortDetection(documentId?: string): void {
  if (!activeRun || (documentId !== undefined && activeRun.documentId !== documentId)) return;
  activeRun.controller.abort();
  activeRun = null;
}
