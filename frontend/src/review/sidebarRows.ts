// The sidebar's lists flattened into one row sequence, so only the rows in view are rendered.
import type { Detection } from "@/lib/api/types";
import type { DetectionGroup, GroupEntry, SidebarGroups } from "./grouping";

export type SidebarRow =
  | { kind: "group"; key: string; group: DetectionGroup; expanded: boolean }
  | { kind: "single"; key: string; detection: Detection }
  | { kind: "cluster"; key: string; occurrences: Detection[]; expanded: boolean }
  | { kind: "occurrence"; key: string; detection: Detection; number: number }
  | { kind: "possibleHeader"; key: string }
  | { kind: "possible"; key: string; detection: Detection };

export function groupKey(group: DetectionGroup): string {
  return group.customLabel !== undefined ? `label:${group.customLabel}` : `type:${group.type}`;
}

function entryKey(groupId: string, entry: GroupEntry): string {
  return entry.kind === "cluster" ? `${groupId}/cluster:${entry.clusterId}` : `${groupId}/d:${entry.detection.id}`;
}

function groupRows(group: DetectionGroup, id: string, expandedClusters: ReadonlySet<string>): SidebarRow[] {
  const rows: SidebarRow[] = [];
  for (const entry of group.entries) {
    const key = entryKey(id, entry);
    if (entry.kind === "single") {
      rows.push({ kind: "single", key, detection: entry.detection });
      continue;
    }
    const open = expandedClusters.has(key);
    rows.push({ kind: "cluster", key, occurrences: entry.occurrences, expanded: open });
    if (open) {
      entry.occurrences.forEach((detection, index) =>
        rows.push({ kind: "occurrence", key: `${key}/${detection.id}`, detection, number: index + 1 }),
      );
    }
  }
  return rows;
}

/** Rows of one group, kept while the group and the unfolded clusters stay the same. */
export type RowCache = WeakMap<DetectionGroup, { expandedClusters: ReadonlySet<string>; rows: SidebarRow[] }>;

export function flattenSidebar(
  groups: SidebarGroups,
  collapsedGroups: ReadonlySet<string>,
  expandedClusters: ReadonlySet<string>,
  cache: RowCache = new WeakMap(),
): SidebarRow[] {
  const rows: SidebarRow[] = [];
  for (const group of [...groups.typeGroups, ...groups.labelGroups]) {
    const id = groupKey(group);
    const expanded = !collapsedGroups.has(id);
    rows.push({ kind: "group", key: id, group, expanded });
    if (!expanded) continue;
    let cached = cache.get(group);
    if (!cached || cached.expandedClusters !== expandedClusters) {
      cached = { expandedClusters, rows: groupRows(group, id, expandedClusters) };
      cache.set(group, cached);
    }
    for (const row of cached.rows) rows.push(row);
  }
  if (groups.possiblePii.length > 0) {
    rows.push({ kind: "possibleHeader", key: "possible" });
    for (const detection of groups.possiblePii) rows.push({ kind: "possible", key: `possible/${detection.id}`, detection });
  }
  return rows;
}
