// The placeholders the annotated text shows in its anonymized view before anything was sent to
// the backend. They only preview: the backend numbers the real placeholders itself.
import type { Detection } from "@/lib/api/types";
import { getCustomLabel } from "@/lib/pii";
import { isIncludedForAnonymization } from "./inclusion";

const PREVIEW_LABELS: Readonly<Record<string, string>> = {
  ID_CARD: "ID",
  IP_ADDRESS: "IP",
  ORGANIZATION: "ORG",
  CASE_NUMBER: "CASE",
  LICENSE_PLATE: "PLATE",
  VAT_ID: "VAT",
};

const PLAIN_LABEL_TYPES = new Set([
  "PERSON", "EMAIL", "PHONE", "IBAN", "BANK_ACCOUNT", "CREDIT_CARD", "TAX_ID", "SSN", "DATE",
  "ADDRESS", "LOCATION", "URL", "COMPANY_REG", "VIN", "OTHER",
]);

function previewLabel(detection: Detection): string {
  const custom = detection.pii_type === "OTHER" ? getCustomLabel(detection) : undefined;
  if (custom !== undefined) return custom;
  if (Object.hasOwn(PREVIEW_LABELS, detection.pii_type)) return PREVIEW_LABELS[detection.pii_type];
  return PLAIN_LABEL_TYPES.has(detection.pii_type) ? detection.pii_type : "OTHER";
}

/** Detection id → preview placeholder, numbered per label in the order of the text. */
export function buildPreviewPseudonyms(
  detections: readonly Detection[],
  enabledTypes: readonly string[],
  threshold: number,
  disabledLabels: readonly string[] = [],
): Map<string, string> {
  const included = detections
    .filter((detection) => isIncludedForAnonymization(detection, enabledTypes, threshold, disabledLabels))
    .sort((a, b) => a.start - b.start);
  const counters = new Map<string, number>();
  const pseudonyms = new Map<string, string>();
  for (const detection of included) {
    const label = previewLabel(detection);
    const number = (counters.get(label) ?? 0) + 1;
    counters.set(label, number);
    pseudonyms.set(detection.id, `[${label}_${number}]`);
  }
  return pseudonyms;
}

export interface TextSegment {
  kind: "text";
  text: string;
  start: number;
  end: number;
}

export interface DetectionSegment {
  kind: "detection";
  text: string;
  start: number;
  end: number;
  detection: Detection;
}

export type ParagraphSegment = TextSegment | DetectionSegment;

/**
 * The paragraph's segments as the preview shows them: an included detection reads as its
 * placeholder (still a detection segment, so it stays clickable), any other as its own words.
 * A detection that began in the paragraph before (a name over a line break, a long line cut)
 * stands there as its placeholder already, which the anonymized text holds once: its rest here
 * is left out.
 */
export function applyPreviewPseudonyms(
  segments: readonly ParagraphSegment[],
  pseudonyms: ReadonlyMap<string, string>,
): ParagraphSegment[] {
  return segments.flatMap((segment, index): ParagraphSegment[] => {
    if (segment.kind !== "detection") return [segment];
    const pseudonym = pseudonyms.get(segment.detection.id);
    if (pseudonym === undefined) return [{ kind: "text", text: segment.text, start: segment.start, end: segment.end }];
    if (index === 0 && segment.detection.start < segment.start) return [];
    return [{ ...segment, text: pseudonym }];
  });
}
