import type { Detection } from "@/lib/api/types";
import { getCustomLabel } from "@/lib/pii";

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
  const counts: ReadyCounts = { confirmed: 0, pending: 0, rejected: 0 };
  for (const detection of detections) {
    if (detection.status === "rejected") counts.rejected += 1;
    else if (isIncludedForAnonymization(detection, enabledTypes, threshold, disabledLabels)) {
      if (detection.status === "confirmed") counts.confirmed += 1;
      else counts.pending += 1;
    }
  }
  return counts;
}
