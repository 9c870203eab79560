// Whether the De-Anonymize tab can restore at all, and how many entities its mapping holds.
import { useEffect, useState } from "react";
import { api } from "@/lib/api/client";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useProjectStore } from "@/stores/project";
import { useRestoreProjectId } from "./restoreProject";

export type MappingView = "usable" | "destroyed" | "noMapping";

export function useMappingView(): MappingView {
  const hasActiveMapping = useProjectStore((s) => s.hasActiveMapping);
  const hasLoadedMapping = useAnonymizationStore((s) => s.mapping.length > 0);
  const destroyed = useProjectStore((s) => Boolean(s.currentProject?.mapping_destroyed_at));
  if (hasActiveMapping || hasLoadedMapping) return "usable";
  return destroyed ? "destroyed" : "noMapping";
}

/**
 * The entities of the loaded result; when only the project holds the mapping, the count the
 * backend gives for it. Null while it is not known, so no made-up zero is ever shown.
 */
export function useActiveMappingCount(): number | null {
  const loaded = useAnonymizationStore((s) => s.mapping.length);
  const projectId = useRestoreProjectId();
  const hasActiveMapping = useProjectStore((s) => s.hasActiveMapping);
  const [stored, setStored] = useState<{ projectId: string; count: number } | null>(null);

  useEffect(() => {
    if (loaded > 0 || !hasActiveMapping) return;
    let current = true;
    api.projects.getMapping(projectId).then(
      (summary) => current && setStored({ projectId, count: summary.entry_count }),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [loaded, hasActiveMapping, projectId]);

  if (loaded > 0) return loaded;
  return stored?.projectId === projectId ? stored.count : null;
}
