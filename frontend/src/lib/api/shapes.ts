// The answers the screens render, checked before anything reads them: a body of another shape
// becomes an error the screen can show, never a value that breaks the view drawing it.
import { z } from "zod";
import i18n from "@/i18n";
import type { AnonymizationResult, DeanonymizeFileResult, DeanonymizeResult, Detection, DocumentRecord } from "./types";

// The page's content security policy forbids compiling code at run time; the library is told so
// up front instead of finding out through a refused attempt.
z.config({ jitless: true });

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

// A large document's list holds tens of thousands of detections and is read as a run completes:
// checked field by field here, which costs a fraction of a schema walk.
function isDetection(value: unknown): boolean {
  if (typeof value !== "object" || value === null) return false;
  const d = value as Record<string, unknown>;
  return (
    typeof d.id === "string" &&
    typeof d.start === "number" &&
    typeof d.end === "number" &&
    typeof d.text === "string" &&
    typeof d.pii_type === "string" &&
    typeof d.confidence === "number" &&
    typeof d.source === "string" &&
    (d.status === "pending" || d.status === "confirmed" || d.status === "rejected")
  );
}

const fits = (schema: z.ZodType) => (body: unknown) => schema.safeParse(body).success;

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
function checked<T>(fitting: (body: unknown) => boolean, path: string, body: unknown): T {
  if (!fitting(body)) throw new UnexpectedAnswerError(path);
  return body as T;
}

const isDetectionList = (body: unknown) => Array.isArray(body) && body.every(isDetection);

export const shapes = {
  document: (path: string, body: unknown) => checked<DocumentRecord>(fits(documentRecord), path, body),
  detection: (path: string, body: unknown) => checked<Detection>(isDetection, path, body),
  detections: (path: string, body: unknown) => checked<Detection[]>(isDetectionList, path, body),
  anonymization: (path: string, body: unknown) => checked<AnonymizationResult>(fits(anonymizationResult), path, body),
  deanonymize: (path: string, body: unknown) => checked<DeanonymizeResult>(fits(deanonymizeResult), path, body),
  deanonymizeFile: (path: string, body: unknown) => checked<DeanonymizeFileResult>(fits(deanonymizeFileResult), path, body),
};
