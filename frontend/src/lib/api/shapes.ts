// The answers the screens render, checked before anything reads them: a body of another shape
// becomes an error the screen can show, never a value that breaks the view drawing it.
import { z } from "zod";
import i18n from "@/i18n";
import type {
  AnonymizationResult,
  DeanonymizeFileResult,
  DeanonymizeResult,
  Detection,
  DetectionProfile,
  DetectionRule,
  DocumentListItem,
  DocumentRecord,
  ModelsStatus,
  ProcessingLogPage,
  ProfileList,
  Project,
  RuleList,
  SecurityStatus,
  SettingsRecord,
  StreamedDetection,
} from "./types";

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

// A large document's list holds tens of thousands of detections and is read as a run completes,
// and a run streams them by the thousand: checked field by field here, which costs a fraction of
// a schema walk.
const isNumber = (value: unknown) => typeof value === "number" && Number.isFinite(value);

/** A detection as the run's stream carries it; the stream's other members are dropped, not read. */
export function isStreamedDetection(value: unknown): value is StreamedDetection {
  if (typeof value !== "object" || value === null) return false;
  const d = value as Record<string, unknown>;
  return (
    isNumber(d.start) &&
    isNumber(d.end) &&
    typeof d.text === "string" &&
    typeof d.pii_type === "string" &&
    isNumber(d.confidence) &&
    typeof d.source === "string"
  );
}

function isDetection(value: unknown): boolean {
  if (!isStreamedDetection(value)) return false;
  const d = value as unknown as Record<string, unknown>;
  return typeof d.id === "string" && (d.status === "pending" || d.status === "confirmed" || d.status === "rejected");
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

const rule = z.looseObject({
  id: z.string(),
  term: z.string(),
  kind: z.string(),
  rule_type: z.string(),
  pii_type: z.string().nullable(),
  label: z.string().nullable(),
  case_sensitive: z.boolean(),
  whole_word: z.boolean(),
  enabled: z.boolean(),
  hit_count: z.number(),
  last_hit_at: z.string().nullable(),
});

const profile = z.looseObject({
  id: z.string(),
  name: z.string(),
  pii_types: z.array(z.string()),
  threshold: z.number(),
  detection_language: z.string(),
  detection_depth: z.string(),
  rule_ids: z.array(z.string()),
});

const project = z.looseObject({
  id: z.string(),
  name: z.string(),
  document_count: z.number(),
  has_mapping: z.boolean(),
  mapping_destroyed_at: z.string().nullable(),
});

const documentListItem = z.looseObject({
  id: z.string(),
  filename: z.string().nullable(),
  mime_type: z.string(),
  status: z.string(),
  created_at: z.string(),
});

// A key left out keeps the value the page has; flags and the threshold are read leniently (any text
// but "true" is off, anything but a number is the default), so only what is drawn as it came is checked.
const settingsRecord = z.looseObject({
  ui_language: z.string().optional(),
  detection_language: z.string().optional(),
  default_pii_types: z.array(z.string()).optional(),
  compute_profile_override: z.string().optional(),
  detection_depth: z.string().optional(),
  system_ram_gb: z.number().optional(),
  detected_profile: z.string().optional(),
  gpu_available: z.boolean().optional(),
});

const modelsStatus = z.looseObject({
  models: z.record(z.string(), z.looseObject({ downloaded: z.boolean(), size_mb: z.number(), model_type: z.string() })),
  total_download_mb: z.number(),
});

const logDetail = z.union([z.string(), z.number(), z.boolean(), z.null()]);
const processingLogPage = z.looseObject({
  entries: z.array(
    z.looseObject({
      seq: z.number(),
      operation: z.string(),
      created_at: z.string(),
      project_id: z.string().nullable(),
      project_name: z.string().nullable(),
      document_id: z.string().nullable(),
      document_filename: z.string().nullable(),
      details: z.record(z.string(), logDetail).nullable(),
    }),
  ),
  total: z.number(),
});

const securityStatus = z.looseObject({ has_key: z.boolean(), key_recovery_needed: z.boolean() });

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

/** Where an unreadable answer to a read is told to the person; the app sets it once. */
let unexpectedAnswerShown: ((error: UnexpectedAnswerError) => void) | null = null;

export function showUnexpectedAnswersWith(show: ((error: UnexpectedAnswerError) => void) | null): void {
  unexpectedAnswerShown = show;
}

/** Tells the person of an unreadable answer, where the caller of a change decides to. */
export function tellUnexpectedAnswer(error: UnexpectedAnswerError): void {
  unexpectedAnswerShown?.(error);
}

/**
 * A read that screens draw from: an answer of another shape is also told to the person, since the
 * screens that read these stay quiet about a failed read or name only what they could not show.
 */
function read<T>(fitting: (body: unknown) => boolean) {
  return (path: string, body: unknown): T => {
    try {
      return checked<T>(fitting, path, body);
    } catch (error) {
      if (error instanceof UnexpectedAnswerError) tellUnexpectedAnswer(error);
      throw error;
    }
  };
}

export const shapes = {
  document: (path: string, body: unknown) => checked<DocumentRecord>(fits(documentRecord), path, body),
  detection: (path: string, body: unknown) => checked<Detection>(isDetection, path, body),
  detections: (path: string, body: unknown) => checked<Detection[]>(isDetectionList, path, body),
  anonymization: (path: string, body: unknown) => checked<AnonymizationResult>(fits(anonymizationResult), path, body),
  deanonymize: (path: string, body: unknown) => checked<DeanonymizeResult>(fits(deanonymizeResult), path, body),
  deanonymizeFile: (path: string, body: unknown) => checked<DeanonymizeFileResult>(fits(deanonymizeFileResult), path, body),
  rule: (path: string, body: unknown) => checked<DetectionRule>(fits(rule), path, body),
  rules: read<RuleList>(fits(z.looseObject({ rules: z.array(rule) }))),
  profile: (path: string, body: unknown) => checked<DetectionProfile>(fits(profile), path, body),
  profiles: read<ProfileList>(fits(z.looseObject({ profiles: z.array(profile) }))),
  project: (path: string, body: unknown) => checked<Project>(fits(project), path, body),
  projects: read<Project[]>(fits(z.array(project))),
  projectDocuments: read<DocumentListItem[]>(fits(z.array(documentListItem))),
  settings: read<SettingsRecord>(fits(settingsRecord)),
  settingsChange: (path: string, body: unknown) => checked<SettingsRecord>(fits(settingsRecord), path, body),
  modelsStatus: (path: string, body: unknown) => checked<ModelsStatus>(fits(modelsStatus), path, body),
  processingLogPage: read<ProcessingLogPage>(fits(processingLogPage)),
  securityStatus: read<SecurityStatus>(fits(securityStatus)),
};
