// The answers the screens render, checked before anything reads them: a body of another shape
// becomes an error the screen can show, never a value that breaks the view drawing it.
import { z } from "zod";
import i18n from "@/i18n";
import type { AnonymizationResult, DeanonymizeFileResult, DeanonymizeResult, Detection, DocumentRecord } from "./types";

// Loose objects: fields the screens do not read pass through as they came.
const warning = z.looseObject({ code: z.string(), message: z.string() });

const documentRecord = z.looseObject({
  id: z.string(),
  text: z.string(),
  filename: z.string().nullable(),
  mime_type: z.string(),
  char_count: z.number(),
  page_count: z.number().nullish(),
  warnings: z.array(warning).nullish(),
  status: z.string(),
});

const detection = z.looseObject({
  id: z.string(),
  start: z.number(),
  end: z.number(),
  text: z.string(),
  pii_type: z.string(),
  confidence: z.number(),
  status: z.enum(["pending", "confirmed", "rejected"]),
  source: z.string(),
});

const anonymizationResult = z.looseObject({
  anonymized_text: z.string(),
  mapping: z.array(
    z.looseObject({ placeholder: z.string(), original_text: z.string(), pii_type: z.string(), occurrences: z.number() }),
  ),
  clusters: z.array(z.record(z.string(), z.unknown())),
  // The result view shows no figures rather than wrong ones when the backend sends none.
  stats: z
    .looseObject({ total_replacements: z.number(), unique_entities: z.number(), pii_types_found: z.array(z.string()) })
    .nullable(),
  project_id: z.string(),
});

const deanonymizeFields = {
  restored_text: z.string(),
  replacements_made: z.number(),
  unmatched_placeholders: z.array(z.string()),
  exact_restore: z.boolean(),
};

const deanonymizeResult = z.looseObject(deanonymizeFields);

const deanonymizeFileResult = z.looseObject({
  ...deanonymizeFields,
  input_text: z.string(),
  warnings: z.array(warning),
  download: z
    .looseObject({ filename: z.string(), mime_type: z.string(), file_base64: z.string(), format: z.string() })
    .nullable(),
});

/** A successful answer whose body the front end cannot read: shown in the person's language. */
export class UnexpectedAnswerError extends Error {
  readonly code = "UNEXPECTED_ANSWER";

  constructor(readonly path: string) {
    super(i18n.t("apiErrors.unexpectedAnswer"));
    this.name = "UnexpectedAnswerError";
  }
}

/** The body as the screens expect it, else an `UnexpectedAnswerError` naming the request. */
function checked<T>(schema: z.ZodType, path: string, body: unknown): T {
  if (!schema.safeParse(body).success) throw new UnexpectedAnswerError(path);
  return body as T;
}

export const shapes = {
  document: (path: string, body: unknown) => checked<DocumentRecord>(documentRecord, path, body),
  detection: (path: string, body: unknown) => checked<Detection>(detection, path, body),
  detections: (path: string, body: unknown) => checked<Detection[]>(z.array(detection), path, body),
  anonymization: (path: string, body: unknown) => checked<AnonymizationResult>(anonymizationResult, path, body),
  deanonymize: (path: string, body: unknown) => checked<DeanonymizeResult>(deanonymizeResult, path, body),
  deanonymizeFile: (path: string, body: unknown) => checked<DeanonymizeFileResult>(deanonymizeFileResult, path, body),
};
