import { fitFileName, projectFileStem } from "@/lib/download";
import type { MappingEntry } from "@/lib/api/types";

export interface MappingGroup {
  type: string;
  entries: MappingEntry[];
}

/** Entries grouped by type: larger groups first, equal ones in the order their type first appears. */
export function groupMapping(mapping: readonly MappingEntry[]): MappingGroup[] {
  const byType = new Map<string, MappingEntry[]>();
  for (const entry of mapping) {
    const entries = byType.get(entry.pii_type);
    if (entries) entries.push(entry);
    else byType.set(entry.pii_type, [entry]);
  }
  // Array.prototype.sort is stable, so ties keep the map's first-appearance order.
  return [...byType].map(([type, entries]) => ({ type, entries })).sort((a, b) => b.entries.length - a.entries.length);
}

export function mappingFileName(projectName: string | null | undefined, projectId: string, format: string): string {
  return fitFileName(projectFileStem(projectName, projectId), `_mapping.${format}`);
}
