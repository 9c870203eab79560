// What the review sidebar lists: groups by type and by custom label, occurrences of one entity
// folded into one entry, and the possible PII under the threshold. Linear in the detections.
import type { Detection } from "@/lib/api/types";
import { ALL_PII_TYPES } from "@/lib/pii";
import { highlightLabel, setOf, type ReviewFilters } from "./highlightClasses";

export type GroupEntry =
  | { kind: "single"; detection: Detection; position: number }
  | { kind: "cluster"; clusterId: string; occurrences: Detection[]; position: number };

export interface DetectionGroup {
  /** The type code, or OTHER for a label group. */
  type: string;
  customLabel?: string;
  detections: Detection[];
  entries: GroupEntry[];
}

export interface SidebarGroups {
  typeGroups: DetectionGroup[];
  labelGroups: DetectionGroup[];
  possiblePii: Detection[];
  itemsVisible: number;
}

function isPossiblePii(detection: Detection, threshold: number): boolean {
  return detection.status === "pending" && detection.confidence < threshold;
}

/**
 * Detections sharing a `cluster_id` form one entry placed at its first occurrence; entries are
 * ordered by position, a cluster before a single entry at the same position. A cluster with one
 * occurrence in the group reads as a single row.
 */
export function foldClusters(detections: readonly Detection[]): GroupEntry[] {
  const clusters = new Map<string, Detection[]>();
  const entries: GroupEntry[] = [];
  const clusterEntries: Extract<GroupEntry, { kind: "cluster" }>[] = [];
  for (const detection of detections) {
    const id = detection.cluster_id;
    if (!id) {
      entries.push({ kind: "single", detection, position: detection.start });
      continue;
    }
    let occurrences = clusters.get(id);
    if (!occurrences) {
      occurrences = [];
      clusters.set(id, occurrences);
      clusterEntries.push({ kind: "cluster", clusterId: id, occurrences, position: 0 });
    }
    occurrences.push(detection);
  }
  for (const entry of clusterEntries) {
    entry.occurrences.sort((a, b) => a.start - b.start);
    entry.position = entry.occurrences[0]!.start;
  }
  // Clusters first in order of appearance, then singles: a stable sort by position keeps that tie order.
  const all: GroupEntry[] = [...clusterEntries, ...entries];
  return all
    .map((entry, order) => ({ entry, order }))
    .sort((a, b) => a.entry.position - b.entry.position || a.order - b.order)
    .map(({ entry }) =>
      entry.kind === "cluster" && entry.occurrences.length === 1
        ? { kind: "single", detection: entry.occurrences[0]!, position: entry.position }
        : entry,
    );
}

function distinctItems(detections: readonly Detection[]): number {
  const clusters = new Set<string>();
  let singles = 0;
  for (const detection of detections) {
    if (detection.cluster_id) clusters.add(detection.cluster_id);
    else singles += 1;
  }
  return clusters.size + singles;
}

export function groupDetections(detections: readonly Detection[], filters: ReviewFilters): SidebarGroups {
  const threshold = filters.confidenceThreshold;
  const enabled = setOf(filters.enabledTypes);
  const disabledLabels = setOf(filters.disabledLabels);
  const byType = new Map<string, Detection[]>();
  const byLabel = new Map<string, Detection[]>();
  const possiblePii: Detection[] = [];
  for (const detection of detections) {
    const label = highlightLabel(detection);
    const shown = label !== undefined ? !disabledLabels.has(label) : enabled.has(detection.pii_type);
    if (!shown) continue;
    if (isPossiblePii(detection, threshold)) {
      possiblePii.push(detection);
      continue;
    }
    const groups = label !== undefined ? byLabel : byType;
    const key = label ?? detection.pii_type;
    const list = groups.get(key);
    if (list) list.push(detection);
    else groups.set(key, [detection]);
  }
  const makeGroup = (type: string, list: Detection[], customLabel?: string): DetectionGroup => ({
    type,
    ...(customLabel !== undefined && { customLabel }),
    detections: list,
    entries: foldClusters(list),
  });
  const typeGroups = ALL_PII_TYPES.filter((type) => byType.has(type)).map((type) => makeGroup(type, byType.get(type)!));
  // Codes outside the catalogue still get a group, after the known ones.
  for (const [type, list] of byType) if (!ALL_PII_TYPES.includes(type)) typeGroups.push(makeGroup(type, list));
  const labelGroups = [...byLabel.keys()]
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
    .map((label) => makeGroup("OTHER", byLabel.get(label)!, label));
  const itemsVisible = [...typeGroups, ...labelGroups].reduce((sum, group) => sum + distinctItems(group.detections), 0);
  return { typeGroups, labelGroups, possiblePii, itemsVisible };
}

/** The occurrence text shown for a folded entity: the longest, the first of equally long ones. */
export function longestText(occurrences: readonly Detection[]): string {
  let best = occurrences[0]?.text ?? "";
  for (const occurrence of occurrences) if (occurrence.text.length > best.length) best = occurrence.text;
  return best;
}
