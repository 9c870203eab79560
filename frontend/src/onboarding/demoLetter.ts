// The fixed German letter that every picture of the tour shows: as written, as detected, as
// anonymized, and the model's reply before and after the placeholders are restored.
import type { Detection, DetectionStatus, MappingEntry, PiiType } from "@/lib/api/types";

interface DemoValue {
  placeholder: string;
  text: string;
  type: PiiType;
  confidence: number;
  source: string;
}

const SALUTATION: DemoValue = { placeholder: "[PERSON_1]", text: "Herr Müller", type: "PERSON", confidence: 0.95, source: "ner" };
const IBAN: DemoValue = { placeholder: "[IBAN_1]", text: "DE89 3704 0044 0532 0130 00", type: "IBAN", confidence: 0.99, source: "pattern" };
const EMAIL: DemoValue = { placeholder: "[EMAIL_1]", text: "h.mueller@beispielmail.de", type: "EMAIL", confidence: 0.98, source: "pattern" };
const PHONE: DemoValue = { placeholder: "[PHONE_1]", text: "+49 170 1234567", type: "PHONE", confidence: 0.85, source: "pattern" };
const SIGNATURE: DemoValue = { placeholder: "[PERSON_2]", text: "Anna Schmidt", type: "PERSON", confidence: 0.92, source: "ner" };

/** In the order they stand in the letter. */
const LETTER_VALUES = [SALUTATION, IBAN, EMAIL, PHONE, SIGNATURE];
/** In the order the mapping lists them. */
const MAPPING_VALUES = [SALUTATION, SIGNATURE, IBAN, EMAIL, PHONE];

export const DEMO_ANONYMIZED_LETTER = [
  "Sehr geehrter [PERSON_1],",
  "",
  "hiermit bestätige ich den Eingang Ihrer Zahlung auf IBAN [IBAN_1]. Bei Rückfragen erreichen Sie mich unter [EMAIL_1] oder [PHONE_1].",
  "",
  "Mit freundlichen Grüßen,",
  "[PERSON_2]",
].join("\n");

export const DEMO_REPLY_WITH_PLACEHOLDERS = [
  "Sehr geehrter [PERSON_1],",
  "",
  "vielen Dank für Ihre Zahlung auf [IBAN_1]. Die Überweisung wurde erfolgreich verarbeitet. Eine Bestätigung wurde an [EMAIL_1] gesendet.",
  "",
  "Mit freundlichen Grüßen,",
  "Ihr Kundenservice",
].join("\n");

function restore(text: string): string {
  return LETTER_VALUES.reduce((restored, value) => restored.replaceAll(value.placeholder, value.text), text);
}

export const DEMO_ORIGINAL_LETTER = restore(DEMO_ANONYMIZED_LETTER);
export const DEMO_RESTORED_REPLY = restore(DEMO_REPLY_WITH_PLACEHOLDERS);

const REVIEW_STATUSES: DetectionStatus[] = ["confirmed", "confirmed", "pending", "rejected", "confirmed"];

function demoDetections(statuses: readonly DetectionStatus[]): Detection[] {
  let searchFrom = 0;
  return LETTER_VALUES.map((value, index) => {
    const start = DEMO_ORIGINAL_LETTER.indexOf(value.text, searchFrom);
    const end = start + value.text.length;
    searchFrom = end;
    return {
      id: `tour-${index + 1}`,
      start,
      end,
      original_start: start,
      original_end: end,
      text: value.text,
      pii_type: value.type,
      confidence: value.confidence,
      source: value.source,
      status: statuses[index],
    };
  });
}

export const DEMO_DETECTIONS = demoDetections(LETTER_VALUES.map(() => "pending"));
export const DEMO_REVIEWED_DETECTIONS = demoDetections(REVIEW_STATUSES);

export const DEMO_MAPPING: MappingEntry[] = MAPPING_VALUES.map((value) => ({
  placeholder: value.placeholder,
  original_text: value.text,
  pii_type: value.type,
  occurrences: 1,
}));

/** The pictures count the letter's five values: detections, replacements, mapping entries, restored. */
export const DEMO_COUNT = LETTER_VALUES.length;
