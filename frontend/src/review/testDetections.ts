// Small detection records for the review tests.
import type { Detection } from "@/lib/api/types";

let next = 0;

export function detection(fields: Partial<Detection> & { start: number; end: number }): Detection {
  next += 1;
  return {
    id: `d${next}`,
    text: "x".repeat(fields.end - fields.start),
    pii_type: "PERSON",
    confidence: 0.9,
    source: "ner",
    status: "pending",
    ...fields,
  };
}

export function labelled(label: string, fields: Partial<Detection> & { start: number; end: number }): Detection {
  return detection({ pii_type: "OTHER", metadata_json: JSON.stringify({ custom_label: label }), ...fields });
}
