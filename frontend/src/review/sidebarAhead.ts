// The sidebar's groups and rows for a list that is about to be shown, built between frames before
// it is: the stored list of a completed run replaces thousands of streamed detections at once, and
// grouping them in the frame that mounts the sidebar would hold the window for that long.
import type { Detection } from "@/lib/api/types";
import { groupingSteps, type SidebarGroups } from "./grouping";
import type { ReviewFilters } from "./highlightClasses";
import { flattenSidebar, type RowCache } from "./sidebarRows";

/** What a freshly mounted sidebar starts from: no group collapsed, no cluster unfolded. */
export const NONE_TOGGLED: ReadonlySet<string> = new Set();

/** The rows of each group, shared by every sidebar: they follow from the group and the unfolded clusters alone. */
export const sidebarRowCache: RowCache = new WeakMap();

// Only the list most recently prepared is kept: it is the one the store is about to show.
let prepared: { detections: readonly Detection[]; filters: ReviewFilters; groups: SidebarGroups } | null = null;

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a === b || (a.length === b.length && a.every((value, index) => value === b[index]));
}

function sameFilters(a: ReviewFilters, b: ReviewFilters): boolean {
  return a.confidenceThreshold === b.confidenceThreshold && sameList(a.enabledTypes, b.enabledTypes) && sameList(a.disabledLabels, b.disabledLabels);
}

/** The groups prepared for exactly this list under these filters, if any. */
export function preparedGroups(detections: readonly Detection[], filters: ReviewFilters): SidebarGroups | undefined {
  return prepared && prepared.detections === detections && sameFilters(prepared.filters, filters) ? prepared.groups : undefined;
}

// How long one stretch of the work may hold the main thread before the page gets its turn.
const SLICE_MS = 8;

/**
 * Groups `detections` under `filters` and flattens them into the rows of an untouched sidebar, in
 * stretches of a few milliseconds with `pause` between them. Stops early once `signal` aborts.
 */
export async function prepareSidebar(
  detections: readonly Detection[],
  filters: ReviewFilters,
  pause: () => Promise<void>,
  signal?: AbortSignal,
): Promise<void> {
  const steps = groupingSteps(detections, filters);
  let sliceStart = performance.now();
  for (;;) {
    const step = steps.next();
    if (step.done) {
      await pause();
      if (signal?.aborted) return;
      flattenSidebar(step.value, NONE_TOGGLED, NONE_TOGGLED, sidebarRowCache);
      prepared = { detections, filters, groups: step.value };
      return;
    }
    if (performance.now() - sliceStart > SLICE_MS) {
      await pause();
      if (signal?.aborted) return;
      sliceStart = performance.now();
    }
  }
}
