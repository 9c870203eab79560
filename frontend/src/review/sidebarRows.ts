// The sidebar's lists flattened into one row sequence, so only the rows in view are rendered.
import type { Detection } from "@/lib/api/types";
import { changedEntriesOf, followedFrom, type DetectionGroup, type GroupEntry, type SidebarGroups } from "./grouping";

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

/**
 * The rows of a group that followed a decision, from those of the group it followed: only the rows
 * of the entries holding a decided record are new, and no key is built again. Undefined when the
 * earlier rows are not at hand for the same unfolded clusters.
 */
function followedRows(group: DetectionGroup, expandedClusters: ReadonlySet<string>, cache: RowCache): SidebarRow[] | undefined {
  const from = followedFrom(group);
  const prior = from && cache.get(from);
  if (!from || !prior || prior.expandedClusters !== expandedClusters) return undefined;
  const changed = changedEntriesOf(group);
  // With no entity unfolded each entry is one row: only the rows of the changed entries are new.
  if (changed && prior.rows.length === from.entries.length && group.entries.length === from.entries.length) {
    const rows = prior.rows.slice();
    for (const index of changed) {
      const entry = group.entries[index]!;
      const row = rows[index]!;
      if (entry.kind === "single" && row.kind === "single") rows[index] = { ...row, detection: entry.detection };
      else if (entry.kind === "cluster" && row.kind === "cluster") rows[index] = { ...row, occurrences: entry.occurrences };
      else return undefined;
    }
    return rows;
  }
  const rows: SidebarRow[] = [];
  let at = 0;
  for (let index = 0; index < group.entries.length; index += 1) {
    const entry = group.entries[index]!;
    const unchanged = entry === from.entries[index];
    const row = prior.rows[at++];
    if (entry.kind === "single" && row?.kind === "single") {
      rows.push(unchanged ? row : { ...row, detection: entry.detection });
      continue;
    }
    if (entry.kind !== "cluster" || row?.kind !== "cluster") return undefined;
    rows.push(unchanged ? row : { ...row, occurrences: entry.occurrences });
    if (!row.expanded) continue;
    for (const detection of entry.occurrences) {
      const occurrence = prior.rows[at++];
      if (occurrence?.kind !== "occurrence") return undefined;
      rows.push(unchanged || occurrence.detection === detection ? occurrence : { ...occurrence, detection });
    }
  }
  return at === prior.rows.length ? rows : undefined;
}

/** Rows of one group, kept while the group and the unfolded clusters stay the same. */
export type RowCache = WeakMap<DetectionGroup, { expandedClusters: ReadonlySet<string>; rows: SidebarRow[] }>;

export function flattenSidebar(
  groups: SidebarGroups,
  collapsedGroups: ReadonlySet<string>,
  expandedClusters: ReadonlySet<string>,
  cache: RowCache = new WeakMap(),
): SidebarRow[] {
  // The groups' rows are joined in one copy at the end: a group holds thousands of rows.
  const parts: SidebarRow[][] = [];
  for (const group of [...groups.typeGroups, ...groups.labelGroups]) {
    const id = groupKey(group);
    const expanded = !collapsedGroups.has(id);
    parts.push([{ kind: "group", key: id, group, expanded }]);
    if (!expanded) continue;
    let cached = cache.get(group);
    if (!cached || cached.expandedClusters !== expandedClusters) {
      cached = { expandedClusters, rows: followedRows(group, expandedClusters, cache) ?? groupRows(group, id, expandedClusters) };
      cache.set(group, cached);
    }
    parts.push(cached.rows);
  }
  if (groups.possiblePii.length > 0) {
    const possible: SidebarRow[] = [{ kind: "possibleHeader", key: "possible" }];
    for (const detection of groups.possiblePii) possible.push({ kind: "possible", key: `possible/${detection.id}`, detection });
    parts.push(possible);
  }
  return ([] as SidebarRow[]).concat(...parts);
}
