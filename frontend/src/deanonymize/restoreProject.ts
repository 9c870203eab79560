// The project whose mapping restores: the one the person works in, else the one the loaded
// result came from, else the built-in one. (The mapping export prefers the loaded result's.)
import { useAnonymizationStore } from "@/stores/anonymization";
import { DEFAULT_PROJECT_ID, useProjectStore } from "@/stores/project";

function pick(currentProjectId: string | undefined, resultProjectId: string | null): string {
  return currentProjectId ?? resultProjectId ?? DEFAULT_PROJECT_ID;
}

/** Read when a request starts, so a switch made meanwhile is honoured. */
export function restoreProjectId(): string {
  return pick(useProjectStore.getState().currentProject?.id, useAnonymizationStore.getState().projectId);
}

export function useRestoreProjectId(): string {
  const currentProjectId = useProjectStore((s) => s.currentProject?.id);
  const resultProjectId = useAnonymizationStore((s) => s.projectId);
  return pick(currentProjectId, resultProjectId);
}
