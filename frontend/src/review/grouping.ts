// What the review sidebar lists: groups by type and by custom label, occurrences of one entity
// folded into one entry, and the possible PII under the threshold. Linear in the detections.
import type { Detection } from "@/lib/api/types";
import { changesBetween } from "@/lib/detectionChanges";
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
  const clusters = new Map<string, Extract<GroupEntry, { kind: "cluster" }>>();
  const entries: GroupEntry[] = [];
  let inOrder = true;
  let lastStart = -Infinity;
  for (const detection of detections) {
    if (detection.start < lastStart) inOrder = false;
    lastStart = detection.start;
    const id = detection.cluster_id;
    if (!id) {
      entries.push({ kind: "single", detection, position: detection.start });
      continue;
    }
    const cluster = clusters.get(id);
    if (cluster) cluster.occurrences.push(detection);
    else {
      const created = { kind: "cluster" as const, clusterId: id, occurrences: [detection], position: detection.start };
      clusters.set(id, created);
      entries.push(created);
    }
  }
  // The store keeps detections in text order, so entries already stand by position; only input
  // out of order, or a single entry ahead of a cluster at the same place, needs the full sort.
  const tieOutOfOrder = entries.some(
    (entry, index) => index > 0 && entry.kind === "cluster" && entries[index - 1]!.kind === "single" && entries[index - 1]!.position === entry.position,
  );
  let ordered = entries;
  if (!inOrder || tieOutOfOrder) {
    for (const cluster of clusters.values()) {
      cluster.occurrences.sort((a, b) => a.start - b.start);
      cluster.position = cluster.occurrences[0]!.start;
    }
    const rank = (entry: GroupEntry) => (entry.kind === "cluster" ? 0 : 1);
    const appearance = new Map(entries.map((entry, index) => [entry, index]));
    ordered = [...entries].sort(
      (a, b) => a.position - b.position || rank(a) - rank(b) || appearance.get(a)! - appearance.get(b)!,
    );
  }
  return ordered.map((entry) =>
    entry.kind === "cluster" && entry.occurrences.length === 1
      ? { kind: "single", detection: entry.occurrences[0]!, position: entry.position }
      : entry,
  );
}

// A group kept from an earlier grouping keeps its count too.
const itemCounts = new WeakMap<readonly Detection[], number>();

function distinctItems(detections: readonly Detection[]): number {
  const known = itemCounts.get(detections);
  if (known !== undefined) return known;
  const count = countItems(detections);
  itemCounts.set(detections, count);
  return count;
}

function countItems(detections: readonly Detection[]): number {
  const clusters = new Set<string>();
  let singles = 0;
  for (const detection of detections) {
    if (detection.cluster_id) clusters.add(detection.cluster_id);
    else singles += 1;
  }
  return clusters.size + singles;
}

function sameItems(a: readonly Detection[], b: readonly Detection[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * `previous` holds earlier groups (the last grouping, or more): a group whose detections are the
 * same objects as in one of them keeps its folded entries, so a decision on one detection refolds
 * only its own group, and a type switched off and on again is not folded anew.
 */
export function groupDetections(detections: readonly Detection[], filters: ReviewFilters, previous?: SidebarGroups): SidebarGroups {
  const steps = groupingSteps(detections, filters, previous);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

// How many detections one step of the grouping sorts into groups.
const STEP_DETECTIONS = 1000;

/**
 * The grouping in steps: a slice of the detections at a time, then one group's folding at a
 * time. Each `yield` is a place where the page may get its turn.
 */
export function* groupingSteps(detections: readonly Detection[], filters: ReviewFilters, previous?: SidebarGroups): Generator<void, SidebarGroups> {
  const threshold = filters.confidenceThreshold;
  const enabled = setOf(filters.enabledTypes);
  const disabledLabels = setOf(filters.disabledLabels);
  const byType = new Map<string, Detection[]>();
  const byLabel = new Map<string, Detection[]>();
  const possiblePii: Detection[] = [];
  for (let index = 0; index < detections.length; index += 1) {
    if (index % STEP_DETECTIONS === STEP_DETECTIONS - 1) yield;
    const detection = detections[index]!;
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
  const before = new Map<string, DetectionGroup>();
  for (const group of [...(previous?.typeGroups ?? []), ...(previous?.labelGroups ?? [])]) before.set(placeKey(group.type, group.customLabel), group);
  let itemsVisible = 0;
  const makeGroup = (type: string, list: Detection[], customLabel?: string): DetectionGroup => {
    const old = before.get(placeKey(type, customLabel));
    const group =
      old && old.customLabel === customLabel && sameItems(old.detections, list)
        ? old
        : { type, ...(customLabel !== undefined && { customLabel }), detections: list, entries: foldClusters(list) };
    itemsVisible += distinctItems(group.detections);
    return group;
  };
  const typeGroups: DetectionGroup[] = [];
  // Codes outside the catalogue still get a group, after the known ones.
  const types = [...ALL_PII_TYPES.filter((type) => byType.has(type)), ...[...byType.keys()].filter((type) => !ALL_PII_TYPES.includes(type))];
  for (const type of types) {
    yield;
    typeGroups.push(makeGroup(type, byType.get(type)!));
  }
  const labelGroups: DetectionGroup[] = [];
  for (const label of [...byLabel.keys()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))) {
    yield;
    labelGroups.push(makeGroup("OTHER", byLabel.get(label)!, label));
  }
  return { typeGroups, labelGroups, possiblePii, itemsVisible };
}

/**
 * The groups of `after` from those of `before` (grouped under the same filters), when review
 * decisions led from one to the other (see noteListChange) and each record a decision swapped stays
 * where it was listed: in its group, among the possible PII, or hidden by the filters. A decision
 * then copies only the lists and the entries that hold it, instead of sorting 20,000 detections
 * into groups and folding them again. Null for any other change (a record that moves, a mark added); the caller groups
 * afresh.
 */
export function followGroups(groups: SidebarGroups, before: readonly Detection[], after: readonly Detection[], filters: ReviewFilters): SidebarGroups | null {
  const path = changesBetween(before, after);
  if (!path) return null;
  const enabled = setOf(filters.enabledTypes);
  const disabledLabels = setOf(filters.disabledLabels);
  const placeOf = (detection: Detection): string | null => {
    const label = highlightLabel(detection);
    const shown = label !== undefined ? !disabledLabels.has(label) : enabled.has(detection.pii_type);
    if (!shown) return null;
    if (isPossiblePii(detection, filters.confidenceThreshold)) return POSSIBLE;
    return placeKey(label !== undefined ? "OTHER" : detection.pii_type, label);
  };
  const current = new Map<string, readonly Detection[]>([[POSSIBLE, groups.possiblePii]]);
  for (const group of [...groups.typeGroups, ...groups.labelGroups]) current.set(placeKey(group.type, group.customLabel), group.detections);
  const copied = new Map<string, Detection[]>();
  // Each record listed in the groups, by the record that took its place.
  const swapped = new Map<Detection, Detection>();
  const originOf = new Map<Detection, Detection>();
  // Per place, every step of a record in the order the decisions came.
  const steps = new Map<string, [Detection, Detection][]>();
  for (const { removed, added } of path) {
    if (removed.length !== added.length) return null;
    for (let i = 0; i < removed.length; i += 1) {
      const old = removed[i]!;
      const now = added[i]!;
      const place = placeOf(old);
      // Same id, place, start and entity: the record keeps its entry and its row, with the new status.
      if (old.id !== now.id || old.start !== now.start || old.cluster_id !== now.cluster_id || place !== placeOf(now)) return null;
      if (place === null) continue;
      const origin = originOf.get(old) ?? old;
      swapped.set(origin, now);
      originOf.set(now, origin);
      let list = copied.get(place);
      if (!list) {
        const listed = current.get(place);
        if (!listed) return null;
        list = listed.slice();
        copied.set(place, list);
        steps.set(place, []);
      }
      const at = list.indexOf(old);
      if (at < 0) return null;
      list[at] = now;
      steps.get(place)!.push([old, now]);
    }
  }
  if (copied.size === 0) return groups;
  const follow = (group: DetectionGroup): DetectionGroup => {
    const place = placeKey(group.type, group.customLabel);
    const list = copied.get(place);
    if (!list) return group;
    itemCounts.set(list, distinctItems(group.detections));
    const next = { ...group, detections: list, entries: followEntries(group, steps.get(place)!, swapped) };
    followed.set(next, group);
    const places = clusterPlaces.get(group);
    if (places) clusterPlaces.set(next, places);
    const counts = statusCounts.get(group);
    if (counts) statusCounts.set(next, steppedCounts(counts, steps.get(place)!));
    return next;
  };
  return {
    typeGroups: groups.typeGroups.map(follow),
    labelGroups: groups.labelGroups.map(follow),
    possiblePii: copied.get(POSSIBLE) ?? groups.possiblePii,
    itemsVisible: groups.itemsVisible,
  };
}

// The entities of a group by cluster id, at their entries' places. A decision moves no record from
// one entry to another, so a group that followed one shares the places of the group it came from.
const clusterPlaces = new WeakMap<DetectionGroup, ReadonlyMap<string, number>>();

function clusterPlacesOf(group: DetectionGroup): ReadonlyMap<string, number> {
  let places = clusterPlaces.get(group);
  if (!places) {
    const found = new Map<string, number>();
    group.entries.forEach((entry, at) => {
      if (entry.kind === "cluster") found.set(entry.clusterId, at);
    });
    clusterPlaces.set(group, found);
    places = found;
  }
  return places;
}

/**
 * The entry of `group` that holds `detection`, -1 if none: an entity's by its cluster id, a single
 * detection's by its start, as entries stand by position (a cluster before a single at the same one).
 */
function entryHolding(group: DetectionGroup, detection: Detection): number {
  const entries = group.entries;
  if (detection.cluster_id) {
    const at = clusterPlacesOf(group).get(detection.cluster_id);
    if (at !== undefined) return at;
  }
  let low = 0;
  let high = entries.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (entries[middle]!.position < detection.start) low = middle + 1;
    else high = middle;
  }
  for (let at = low; at < entries.length && entries[at]!.position === detection.start; at += 1) {
    const entry = entries[at]!;
    if (entry.kind === "single" && entry.detection.id === detection.id) return at;
  }
  return -1;
}

// The entries of a followed group that hold a decided record, by index in ascending order, noted
// on the group's entry list.
const changedEntries = new WeakMap<readonly GroupEntry[], readonly number[]>();

/** Which entries of `group` differ from those of the group it followed (see followedFrom), if known. */
export function changedEntriesOf(group: DetectionGroup): readonly number[] | undefined {
  return changedEntries.get(group.entries);
}

/**
 * The entries of `group` with the decided records in place: the entries holding them are looked up,
 * so the thousands of other entries are copied over, not looked at one by one.
 */
function followEntries(group: DetectionGroup, decided: readonly [Detection, Detection][], swapped: ReadonlyMap<Detection, Detection>): GroupEntry[] {
  const at = new Set<number>();
  for (const [, now] of decided) {
    const entry = entryHolding(group, now);
    if (entry < 0) return group.entries.map((candidate) => followEntry(candidate, swapped));
    at.add(entry);
  }
  const entries = group.entries.slice();
  for (const entry of at) entries[entry] = followEntry(entries[entry]!, swapped);
  changedEntries.set(entries, [...at].sort((a, b) => a - b));
  return entries;
}

export interface GroupStatusCounts {
  confirmed: number;
  pending: number;
}

// Counted once per group; a group that followed a decision counts from its predecessor's figures.
const statusCounts = new WeakMap<DetectionGroup, GroupStatusCounts>();

function steppedCounts(counts: GroupStatusCounts, decided: readonly [Detection, Detection][]): GroupStatusCounts {
  const next = { ...counts };
  for (const [old, now] of decided) {
    if (old.status === "confirmed") next.confirmed -= 1;
    else if (old.status === "pending") next.pending -= 1;
    if (now.status === "confirmed") next.confirmed += 1;
    else if (now.status === "pending") next.pending += 1;
  }
  return next;
}

/** The confirmed and the pending detections of a group, as its header shows them. */
export function groupStatusCounts(group: DetectionGroup): GroupStatusCounts {
  let counts = statusCounts.get(group);
  if (!counts) {
    counts = { confirmed: 0, pending: 0 };
    for (const detection of group.detections) {
      if (detection.status === "confirmed") counts.confirmed += 1;
      else if (detection.status === "pending") counts.pending += 1;
    }
    statusCounts.set(group, counts);
  }
  return counts;
}

function followEntry(entry: GroupEntry, swapped: ReadonlyMap<Detection, Detection>): GroupEntry {
  if (entry.kind === "single") {
    const now = swapped.get(entry.detection);
    return now ? { ...entry, detection: now } : entry;
  }
  if (!entry.occurrences.some((occurrence) => swapped.has(occurrence))) return entry;
  return { ...entry, occurrences: entry.occurrences.map((occurrence) => swapped.get(occurrence) ?? occurrence) };
}

const POSSIBLE = "possible";

// Each group a decision followed, to the group it came from: entry for entry the same, but for the
// entries holding a decided record.
const followed = new WeakMap<DetectionGroup, DetectionGroup>();

/** The group that `group` followed a decision from (see followGroups), if it did. */
export function followedFrom(group: DetectionGroup): DetectionGroup | undefined {
  return followed.get(group);
}

function placeKey(type: string, customLabel: string | undefined): string {
  return `${type}\u0000${customLabel ?? ""}`;
}

/** The occurrence text shown for a folded entity: the longest, the first of equally long ones. */
export function longestText(occurrences: readonly Detection[]): string {
  let best = occurrences[0]?.text ?? "";
  for (const occurrence of occurrences) if (occurrence.text.length > best.length) best = occurrence.text;
  return best;
}
