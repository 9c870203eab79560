// Placeholders of the anonymized preview, numbered per label in text order.
import type { Detection } from "@/lib/api/types";
import { highlightLabel, setOf } from "./highlightClasses";

const PREVIEW_LABELS: Record<string, string> = {
  ID_CARD: "ID",
  IP_ADDRESS: "IP",
  ORGANIZATION: "ORG",
  CASE_NUMBER: "CASE",
  LICENSE_PLATE: "PLATE",
  VAT_ID: "VAT",
};

export function buildPreview(
  detections: readonly Detection[],
  enabledTypes: readonly string[],
  threshold: number,
  disabledLabels: readonly string[],
): Map<string, string> {
  const enabled = setOf(enabledTypes);
  const disabled = setOf(disabledLabels);
  const counters = new Map<string, number>();
  const pseudonyms = new Map<string, string>();
  const included = detections.filter((d) => {
    if (d.status === "rejected") return false;
    const label = highlightLabel(d);
    if (label !== undefined ? disabled.has(label) : !enabled.has(d.pii_type)) return false;
    return d.status === "confirmed" || d.confidence >= threshold;
  });
  for (const detection of included.sort((a, b) => a.start - b.start)) {
    const label = highlightLabel(detection) ?? PREVIEW_LABELS[detection.pii_type] ?? detection.pii_type;
    const count = (counters.get(label) ?? 0) + 1;
    counters.set(label, count);
    pseudonyms.set(detection.id, `[${label}_${count}]`);
  }
  return pseudonyms;
}
