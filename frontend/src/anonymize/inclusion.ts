import type { Detection } from "@/lib/api/types";
import { getCustomLabel } from "@/lib/pii";
import { ListFigure } from "@/lib/detectionChanges";

/**
 * Whether anonymising replaces the detection: never when rejected; a custom-labelled OTHER is
 * judged by its label alone, anything else by its type; then confirmed ones always, pending ones
 * from the threshold up.
 */
export function isIncludedForAnonymization(
  detection: Detection,
  enabledTypes: readonly string[],
  threshold: number,
  disabledLabels: readonly string[] = [],
): boolean {
  if (detection.status === "rejected") return false;
  const label = detection.pii_type === "OTHER" ? getCustomLabel(detection) : undefined;
  if (label !== undefined ? disabledLabels.includes(label) : !enabledTypes.includes(detection.pii_type)) return false;
  return detection.status === "confirmed" || detection.confidence >= threshold;
}

export interface ReadyCounts {
  confirmed: number;
  pending: number;
  rejected: number;
}

/** What the anonymize bar announces: included confirmed and pending detections, and all rejected ones. */
export function countReady(
  detections: readonly Detection[],
  enabledTypes: readonly string[],
  threshold: number,
  disabledLabels: readonly string[] = [],
): ReadyCounts {
  return tallyReady({ confirmed: 0, pending: 0, rejected: 0 }, detections, 1, enabledTypes, threshold, disabledLabels);
}

function tallyReady(
  counts: ReadyCounts,
  detections: readonly Detection[],
  sign: 1 | -1,
  enabledTypes: readonly string[],
  threshold: number,
  disabledLabels: readonly string[],
): ReadyCounts {
  for (const detection of detections) {
    if (detection.status === "rejected") counts.rejected += sign;
    else if (isIncludedForAnonymization(detection, enabledTypes, threshold, disabledLabels)) {
      if (detection.status === "confirmed") counts.confirmed += sign;
      else counts.pending += sign;
    }
  }
  return counts;
}

const ready = new ListFigure<ReadyCounts, [readonly string[], number, readonly string[]]>(countReady, (counts, removed, added, ...filters) =>
  tallyReady(tallyReady({ ...counts }, removed, -1, ...filters), added, 1, ...filters),
);

/** `countReady` of the store's list, following each decision instead of counting the list again. */
export function readyCountsOf(
  detections: readonly Detection[],
  enabledTypes: readonly string[],
  threshold: number,
  disabledLabels: readonly string[],
): ReadyCounts {
  return ready.of(detections, enabledTypes, threshold, disabledLabels);
}
