// The one module that talks HTTP to the backend. No time-outs, retries or cancellation: a request
// waits as long as the backend takes (only the two event streams can be aborted, by their readers).
import { apiBase, authHeaders } from "./connection";
import { shapes } from "./shapes";
import type {
  ApiErrorBody,
  BulkUpdateRequest,
  BulkUpdateResult,
  CrashReportSamples,
  CrashReportStatus,
  DetectionDepth,
  DetectionLanguage,
  DetectionPatch,
  ExportResult,
  FrontendCrashReport,
  KeyBackup,
  LogChainStatus,
  ManualDetectionRequest,
  MappingDestroyResult,
  MappingSummary,
  PresetApplyRequest,
  PresetApplyResult,
  ProcessingLogFilter,
  ProfileApplyResult,
  ProfileCreateRequest,
  ProfilePatch,
  ResidualRiskAdvisory,
  RestorabilityReport,
  RuleCreateRequest,
  RuleImportResult,
  RulePatch,
  SettingsChange,
} from "./types";

const UNKNOWN_ERROR = "Unknown error";

export class ApiError extends Error {
  readonly status: number;
  readonly detail: string;
  readonly code: string | null;

  constructor(status: number, detail: string, code: string | null) {
    super(detail);
    this.name = "ApiError";
    this.status = status;
    this.detail = detail;
    this.code = code;
  }
}

// Outside the shell requests go to a path on the page's own origin; the message names the whole
// address, as the page resolved it.
function fullUrl(url: string): string {
  try {
    return new URL(url, globalThis.location?.href).href;
  } catch {
    return url;
  }
}

/** A request that got no answer at all; its message is for logs, not for the person. */
export class NetworkFailure extends Error {
  constructor(message: string) {
    super(message);
    this.name = "NetworkFailure";
  }
}

/** The error of a request that got no answer at all. */
export function networkFailure(url: string, failure: unknown): NetworkFailure {
  const reason = failure instanceof Error ? `${failure.name}: ${failure.message}` : String(failure);
  return new NetworkFailure(`[fetch ${fullUrl(url)}] ${reason}`);
}

async function fetchWrapped(url: string, init: RequestInit): Promise<Response> {
  try {
    return await fetch(url, init);
  } catch (failure) {
    throw networkFailure(url, failure);
  }
}

/** The error of an answer outside 200–299, with the body's `detail` (else `fallback`) and code. */
export async function apiErrorOf(response: Response, fallback: string): Promise<ApiError> {
  let body: ApiErrorBody = {};
  try {
    const parsed: unknown = await response.json();
    if (typeof parsed === "object" && parsed !== null) body = parsed as ApiErrorBody;
  } catch {
    // A body that is not JSON leaves the fallback text and no code.
  }
  const detail = typeof body.detail === "string" ? body.detail : fallback;
  const code = typeof body.error_code === "string" ? body.error_code : null;
  return new ApiError(response.status, detail, code);
}

type Check<T> = (path: string, body: unknown) => T;

/** With a `check`, the answer's shape is checked before the caller gets it. */
export async function requestJson<T>(path: string, init: RequestInit = {}, check?: Check<T>): Promise<T> {
  const url = apiBase() + path;
  const headers = { "Content-Type": "application/json", ...authHeaders(), ...(init.headers as Record<string, string>) };
  const response = await fetchWrapped(url, { ...init, headers });
  if (!response.ok) throw await apiErrorOf(response, UNKNOWN_ERROR);
  const body: unknown = await response.json();
  return check ? check(path, body) : (body as T);
}

async function fetchBlobResponse(path: string, fallback: string): Promise<Response> {
  const response = await fetch(apiBase() + path, { headers: authHeaders() });
  if (!response.ok) throw await apiErrorOf(response, fallback);
  return response;
}

export async function requestBlob(path: string, fallback: string): Promise<Blob> {
  return (await fetchBlobResponse(path, fallback)).blob();
}

function headerFlag(response: Response, name: string): boolean {
  return response.headers.get(name) === "1";
}

function headerCount(response: Response, name: string): number {
  const count = Number(response.headers.get(name) ?? 0);
  return Number.isFinite(count) ? count : 0;
}

async function requestExport(path: string): Promise<ExportResult> {
  const response = await fetchBlobResponse(path, "Export failed");
  return {
    blob: await response.blob(),
    layoutAdjusted: headerFlag(response, "X-Quelda-Layout-Adjusted"),
    redactedScan: headerFlag(response, "X-Quelda-Redacted-Scan"),
    attachmentsReplaced: headerCount(response, "X-Quelda-Attachments-Replaced"),
    interactiveRemoved: headerCount(response, "X-Quelda-Interactive-Removed"),
  };
}

/** A file read whole into memory, retyped, ready for a multipart form. */
async function formFile(file: File, fallbackType: string): Promise<Blob> {
  return new Blob([await file.arrayBuffer()], { type: file.type || fallbackType });
}

async function postMultipart<T>(path: string, form: FormData, fallback: string, wrapFailures: boolean, check?: Check<T>): Promise<T> {
  const url = apiBase() + path;
  const init: RequestInit = { method: "POST", headers: authHeaders(), body: form };
  const response = wrapFailures ? await fetchWrapped(url, init) : await fetch(url, init);
  if (!response.ok) throw await apiErrorOf(response, fallback);
  const body: unknown = await response.json();
  return check ? check(path, body) : (body as T);
}

const json = (body: unknown): string => JSON.stringify(body);
// Ids come from the backend and formats from our own code, but a segment is still encoded so
// that no value can step out of its place in the path.
const seg = encodeURIComponent;

function logQuery(filter: ProcessingLogFilter, tail: Record<string, string>): string {
  const query = new URLSearchParams();
  const filterValues: [string, string | undefined][] = [
    ["project_id", filter.projectId],
    ["operation", filter.operation],
    ["date_from", filter.dateFrom],
    ["date_to", filter.dateTo],
  ];
  for (const [name, value] of filterValues) if (value) query.append(name, value);
  for (const [name, value] of Object.entries(tail)) query.append(name, value);
  return query.toString();
}

const documents = {
  paste: (text: string, filename?: string, projectId?: string) =>
    requestJson(
      "/documents/paste",
      { method: "POST", body: json({ text, filename, project_id: projectId }) },
      shapes.document,
    ),
  sample: (lang: string, projectId?: string) =>
    requestJson("/documents/sample", { method: "POST", body: json({ lang, project_id: projectId }) }, shapes.document),
  upload: async (file: File, projectId?: string) => {
    const form = new FormData();
    form.append("file", await formFile(file, "application/octet-stream"), file.name);
    form.append("project_id", projectId ?? "default");
    return postMultipart("/documents/upload", form, "Upload failed", true, shapes.document);
  },
  get: (id: string) => requestJson(`/documents/${seg(id)}`, {}, shapes.document),
  delete: (id: string) => requestJson<unknown>(`/documents/${seg(id)}`, { method: "DELETE" }),
  purge: (id: string, purgeMapping = false) =>
    requestJson<unknown>(`/documents/${seg(id)}/purge`, { method: "POST", body: json({ purge_mapping: purgeMapping }) }),
};

const detection = {
  getResidualRisk: (id: string) => requestJson<ResidualRiskAdvisory>(`/documents/${seg(id)}/residual-risk`),
  getDetections: (id: string) => requestJson(`/documents/${seg(id)}/detections`, {}, shapes.detections),
  update: (id: string, detectionId: string, patch: DetectionPatch) =>
    requestJson(
      `/documents/${seg(id)}/detections/${seg(detectionId)}`,
      { method: "PATCH", body: json(patch) },
      shapes.detection,
    ),
  create: (id: string, request: ManualDetectionRequest) =>
    requestJson(`/documents/${seg(id)}/detections`, { method: "POST", body: json(request) }, shapes.detection),
  bulkUpdate: (id: string, request: BulkUpdateRequest) =>
    requestJson<BulkUpdateResult>(`/documents/${seg(id)}/detections/bulk-update`, {
      method: "POST",
      body: json(request),
    }),
};

const anonymization = {
  anonymize: (id: string, enabledTypes?: string[], threshold?: number | null, disabledLabels: string[] = []) =>
    requestJson(
      `/documents/${seg(id)}/anonymize`,
      {
        method: "POST",
        body: json({
          ...(enabledTypes !== undefined && { enabled_types: enabledTypes }),
          ...(threshold != null && { confidence_threshold: threshold }),
          ...(disabledLabels.length > 0 && { disabled_labels: disabledLabels }),
        }),
      },
      shapes.anonymization,
    ),
  getAnonymized: (id: string) => requestJson(`/documents/${seg(id)}/anonymized`, {}, shapes.anonymization),
  exportDocument: (id: string, format: string) =>
    requestExport(`/documents/${seg(id)}/export?format=${seg(format)}`),
  deanonymize: (projectId: string, text: string) =>
    requestJson("/anonymization/deanonymize", { method: "POST", body: json({ project_id: projectId, text }) }, shapes.deanonymize),
  deanonymizeFile: async (projectId: string, file: File, allowBracketless = false) => {
    const form = new FormData();
    form.append("file", await formFile(file, "application/octet-stream"), file.name);
    form.append("project_id", projectId);
    form.append("allow_bracketless", String(allowBracketless));
    return postMultipart("/anonymization/deanonymize-file", form, "De-anonymization failed", true, shapes.deanonymizeFile);
  },
  restorabilityCheck: () => requestJson<RestorabilityReport>("/anonymization/restorability-check"),
};

const projects = {
  list: () => requestJson("/projects", {}, shapes.projects),
  create: (name: string) => requestJson("/projects", { method: "POST", body: json({ name }) }, shapes.project),
  get: (id: string) => requestJson(`/projects/${seg(id)}`, {}, shapes.project),
  update: (id: string, name: string) =>
    requestJson(`/projects/${seg(id)}`, { method: "PATCH", body: json({ name }) }, shapes.project),
  delete: (id: string) => requestJson<unknown>(`/projects/${seg(id)}`, { method: "DELETE" }),
  getDocuments: (id: string) => requestJson(`/projects/${seg(id)}/documents`, {}, shapes.projectDocuments),
  getMapping: (id: string) => requestJson<MappingSummary>(`/projects/${seg(id)}/mapping`),
  exportMapping: (id: string, format: string, lang: string) =>
    requestBlob(`/projects/${seg(id)}/mapping/export?format=${seg(format)}&lang=${seg(lang)}`, "Mapping export failed"),
  destroyMapping: (id: string) =>
    requestJson<MappingDestroyResult>(`/projects/${seg(id)}/mapping/destroy`, { method: "POST" }),
  destructionCertificate: (id: string, lang: string) =>
    requestBlob(
      `/projects/${seg(id)}/mapping/destruction-certificate?lang=${seg(lang)}`,
      "Certificate download failed",
    ),
};

const rules = {
  list: () => requestJson("/rules", {}, shapes.rules),
  create: (rule: RuleCreateRequest) =>
    requestJson("/rules", { method: "POST", body: json(rule) }, shapes.rule),
  update: (id: string, patch: RulePatch) =>
    requestJson(`/rules/${seg(id)}`, { method: "PATCH", body: json(patch) }, shapes.rule),
  remove: (id: string) => requestJson<unknown>(`/rules/${seg(id)}`, { method: "DELETE" }),
  exportCsv: (lang: string) => requestBlob(`/rules/export?lang=${seg(lang)}`, "Rules export failed"),
  importCsv: async (file: File) => {
    const form = new FormData();
    form.append("file", await formFile(file, "text/csv"), file.name);
    return postMultipart<RuleImportResult>("/rules/import", form, "Rules import failed", false);
  },
};

const profiles = {
  list: () => requestJson("/profiles", {}, shapes.profiles),
  create: (profile: ProfileCreateRequest) =>
    requestJson("/profiles", { method: "POST", body: json(profile) }, shapes.profile),
  update: (id: string, patch: ProfilePatch) =>
    requestJson<unknown>(`/profiles/${seg(id)}`, { method: "PATCH", body: json(patch) }),
  remove: (id: string) => requestJson<unknown>(`/profiles/${seg(id)}`, { method: "DELETE" }),
  apply: (id: string) => requestJson<ProfileApplyResult>(`/profiles/${seg(id)}/apply`, { method: "POST" }),
  applyPreset: (piiTypes: string[], threshold: number, language: DetectionLanguage, depth: DetectionDepth) =>
    requestJson<PresetApplyResult>("/profiles/apply-preset", {
      method: "POST",
      body: json({
        pii_types: piiTypes,
        threshold,
        detection_language: language,
        detection_depth: depth,
      } satisfies PresetApplyRequest),
    }),
};

const processingLog = {
  list: (filter: ProcessingLogFilter = {}, limit = 50, offset = 0) =>
    requestJson(
      `/processing-log?${logQuery(filter, { limit: String(limit), offset: String(offset) })}`,
      {},
      shapes.processingLogPage,
    ),
  verify: () => requestJson<LogChainStatus>("/processing-log/verify"),
  export: (format: "csv" | "pdf", lang: string, filter: ProcessingLogFilter = {}) =>
    requestBlob(`/processing-log/export?${logQuery(filter, { format, lang })}`, "Log export failed"),
};

const settings = {
  get: () => requestJson("/settings", {}, shapes.settings),
  update: (change: SettingsChange) => requestJson("/settings", { method: "PUT", body: json(change) }, shapes.settingsChange),
};

const crashReports = {
  status: () => requestJson<CrashReportStatus>("/crash-reports/status"),
  samples: () => requestJson<CrashReportSamples>("/crash-reports/sample"),
  enqueue: (report: FrontendCrashReport) =>
    requestJson<unknown>("/crash-reports", { method: "POST", body: json(report) }),
};

const models = {
  status: () => requestJson("/models/status", {}, shapes.modelsStatus),
};

const security = {
  status: () => requestJson("/security/status", {}, shapes.securityStatus),
  exportKey: () => requestJson<KeyBackup>("/security/key"),
  importKey: (keyBase64: string) =>
    requestJson<unknown>("/security/key", { method: "POST", body: json({ key_base64: keyBase64 }) }),
  deleteAllData: () => requestJson<unknown>("/security/delete-all-data", { method: "POST" }),
};

export const api = {
  documents,
  detection,
  anonymization,
  projects,
  rules,
  profiles,
  processingLog,
  settings,
  crashReports,
  models,
  security,
};
