import type { Detection } from "@/lib/api/types";

let nextId = 0;

/** A detection with the fields a test cares about; the rest are plausible defaults. */
export function detectionOf(fields: Partial<Detection> & { label?: string } = {}): Detection {
  const { label, ...rest } = fields;
  nextId += 1;
  return {
    id: `d${nextId}`,
    start: 0,
    end: 3,
    text: "Ann",
    pii_type: "PERSON",
    confidence: 0.9,
    source: "ner",
    status: "pending",
    ...(label !== undefined ? { pii_type: "OTHER", metadata_json: JSON.stringify({ custom_label: label }) } : {}),
    ...rest,
  };
}
