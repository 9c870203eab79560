// Clearing the review takes the user's saved defaults.
import { useDetectionStore } from "@/stores/detection";
import { useSettingsStore } from "@/stores/settings";

/** Every detection field back to its first value; threshold and types come from the settings. */
export function clearDetections(): void {
  const { defaultThreshold, defaultPiiTypes } = useSettingsStore.getState();
  useDetectionStore.getState()._reset({ threshold: defaultThreshold, piiTypes: defaultPiiTypes });
}

// The review's writes in flight (decisions, hand marks, bulk changes), by document. A new run and
// a read of the document's stored list wait for them, so the backend takes the write and the run
// or read in the order the person gave them: a list read while a write was still on its way would
// show the record as it was before, and the write's own answer finds another list and is dropped.
const reviewWrites = new Map<Promise<unknown>, string>();

/** Notes a write to a document's detections until it has been answered (or has failed). */
export function trackReviewWrite<T>(documentId: string, request: Promise<T>): Promise<T> {
  reviewWrites.set(request, documentId);
  const done = () => reviewWrites.delete(request);
  request.then(done, done);
  return request;
}

// How long a run or a read waits for the writes in flight before it goes ahead regardless.
const WRITE_WAIT_MS = 10_000;

/** Resolves once every write to the document in flight has been answered, or after `boundMs` at the latest. */
export function reviewWritesSettled(documentId: string, boundMs = WRITE_WAIT_MS): Promise<void> {
  const pending = [...reviewWrites].filter(([, id]) => id === documentId).map(([request]) => request);
  if (pending.length === 0) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, boundMs);
    void Promise.allSettled(pending).then(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}
