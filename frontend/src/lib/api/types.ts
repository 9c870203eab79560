// The backend's records as they travel over HTTP. Field names keep the backend's snake_case.
// This module holds types only: the front end and the stand-in backend both compile it, so it
// imports nothing and emits no runtime code.

/** One of the 21 PII type codes (PERSON, EMAIL, …); unknown codes are drawn as OTHER. */
export type PiiType = string;

export type DocumentStatus = 'uploaded' | 'detected' | 'anonymized' | 'purged';
export type DetectionStatus = 'pending' | 'confirmed' | 'rejected';
export type DetectionLanguage = 'de' | 'en' | 'both';
export type DetectionDepth = 'thorough' | 'fast';
export type ExportLanguage = 'de' | 'en';

export interface ApiErrorBody {
  detail?: string;
  error_code?: string | null;
}

export interface DocumentWarning {
  code: string;
  message: string;
  params?: Record<string, unknown>;
}

export interface DetectionInputs {
  language: DetectionLanguage;
  depth: DetectionDepth;
  /** Ids of the rules enabled for the run, sorted and joined with ",". */
  ruleSig: string;
}

export interface DocumentRecord {
  id: string;
  text: string;
  filename: string | null;
  mime_type: string;
  char_count: number;
  page_count?: number;
  warnings?: DocumentWarning[];
  extraction_method?: string;
  status: DocumentStatus;
  detection_inputs?: DetectionInputs;
}

export interface DocumentListItem {
  id: string;
  filename: string | null;
  mime_type: string;
  status: DocumentStatus;
  created_at: string;
}

export interface Detection {
  id: string;
  start: number;
  end: number;
  original_start?: number;
  original_end?: number;
  text: string;
  pii_type: PiiType;
  confidence: number;
  /** Comma-separated finders: "pattern", "ner", "slm", "manual", "rule". */
  source: string;
  status: DetectionStatus;
  cluster_id?: string;
  rule_id?: string;
  /** A JSON object as text; its `custom_label` is the detection's custom type. */
  metadata_json?: string;
}

/** A detection as a `detections_batch` event carries it, before it is stored. */
export interface StreamedDetection {
  start: number;
  end: number;
  original_start?: number;
  original_end?: number;
  text: string;
  pii_type: PiiType;
  confidence: number;
  source: string;
}

export interface DetectionPatch {
  status?: 'confirmed' | 'rejected';
  pii_type?: PiiType;
  custom_label?: string;
}

export interface ManualDetectionRequest {
  start: number;
  end: number;
  text: string;
  pii_type: PiiType;
  custom_label?: string;
}

export type BulkUpdateRequest =
  | { action: 'confirm_all' }
  | { action: 'reset_all' }
  | { action: 'confirm_high_confidence'; confidence_threshold: number };

export interface BulkUpdateResult {
  updated_count: number;
}

export interface ResidualRiskAdvisory {
  flagged: boolean;
}

export interface AnonymizeRequest {
  enabled_types?: PiiType[];
  confidence_threshold?: number;
  disabled_labels?: string[];
}

export interface MappingEntry {
  placeholder: string;
  original_text: string;
  pii_type: PiiType;
  occurrences: number;
}

/** Stored as it comes; the front end reads none of its fields. */
export type EntityCluster = Record<string, unknown>;

export interface AnonymizationStats {
  total_replacements: number;
  unique_entities: number;
  pii_types_found: PiiType[];
}

export interface AnonymizationResult {
  anonymized_text: string;
  mapping: MappingEntry[];
  clusters: EntityCluster[];
  stats: AnonymizationStats;
  project_id: string;
}

/** Made by the client from one document export answer and its headers. */
export interface ExportResult {
  blob: Blob;
  layoutAdjusted: boolean;
  redactedScan: boolean;
  attachmentsReplaced: number;
  interactiveRemoved: number;
}

export interface DeanonymizeRequest {
  project_id: string;
  text: string;
}

export interface DeanonymizeResult {
  restored_text: string;
  replacements_made: number;
  unmatched_placeholders: string[];
  exact_restore: boolean;
}

export interface RestoredFile {
  filename: string;
  mime_type: string;
  file_base64: string;
  format: string;
}

export interface DeanonymizeFileResult extends DeanonymizeResult {
  input_text: string;
  warnings: DocumentWarning[];
  download: RestoredFile | null;
}

export type RestorabilityFindingStatus = 'stale' | 'drift' | 'restore_mismatch' | 'text_unreadable';

export interface RestorabilityFinding {
  document_id: string;
  /** May be empty. */
  filename: string | null;
  /** May be absent. */
  project_name?: string | null;
  status: RestorabilityFindingStatus;
}

export interface RestorabilityMappingFinding {
  project_id: string;
  project_name: string;
  affected_documents: number;
}

export interface DestroyedProject {
  project_id: string;
  project_name: string;
  destroyed_at: string;
}

export interface RestorabilityReport {
  checked: number;
  ok: number;
  findings: RestorabilityFinding[];
  mapping_findings: RestorabilityMappingFinding[];
  destroyed_projects: DestroyedProject[];
}

export interface Project {
  id: string;
  name: string;
  document_count: number;
  has_mapping: boolean;
  mapping_destroyed_at: string | null;
}

export interface MappingSummary {
  entry_count: number;
}

export interface MappingDestroyResult {
  /** May be absent: counts as 0. */
  placeholders_destroyed?: number;
  /** Anonymized documents that became truly anonymized. */
  affected_documents: number;
}

export type RuleKind = 'never_flag' | 'always_flag';
export type RuleType = 'term' | 'regex';

export interface DetectionRule {
  id: string;
  term: string;
  kind: RuleKind;
  rule_type: RuleType;
  pii_type: PiiType | null;
  label: string | null;
  case_sensitive: boolean;
  whole_word: boolean;
  enabled: boolean;
  hit_count: number;
  last_hit_at: string | null;
}

export interface RuleCreateRequest {
  term: string;
  kind: RuleKind;
  pii_type: PiiType | null;
  case_sensitive: boolean;
  whole_word: boolean;
  rule_type: RuleType;
  label: string | null;
}

export type RulePatch = Partial<Omit<DetectionRule, 'id' | 'hit_count' | 'last_hit_at'>>;

export interface RuleList {
  rules: DetectionRule[];
}

export interface RuleImportError {
  /** 0 for a problem with the whole file. */
  row: number;
  /** A key of the translation group `settings.rules.importErrors`. */
  reason_key: string;
}

export interface RuleImportResult {
  imported: number;
  skipped: number;
  errors: RuleImportError[];
}

export interface DetectionProfile {
  id: string;
  name: string;
  pii_types: PiiType[];
  threshold: number;
  detection_language: DetectionLanguage;
  detection_depth: DetectionDepth;
  rule_ids: string[];
}

export type ProfileCreateRequest = Omit<DetectionProfile, 'id'>;
export type ProfilePatch = Partial<ProfileCreateRequest>;

export interface ProfileList {
  profiles: DetectionProfile[];
}

export interface ProfileApplyResult {
  missing_rule_ids: string[];
}

export interface PresetApplyRequest {
  pii_types: PiiType[];
  threshold: number;
  detection_language: DetectionLanguage;
  detection_depth: DetectionDepth;
}

export interface PresetApplyResult {
  rules_disabled: number;
}

export type BooleanText = 'true' | 'false';
export type ComputeProfile = '' | 'light' | 'standard' | 'performance' | 'ultra';

export interface SettingsRecord {
  ui_language: 'en' | 'de';
  detection_language: DetectionLanguage;
  /** A number as text; anything that is not a number means 0.5. */
  default_threshold: string;
  /** Empty means all types. */
  default_pii_types: PiiType[];
  compute_profile_override: ComputeProfile;
  onboarding_completed: BooleanText;
  roundtrip_guide_completed: BooleanText;
  key_backup_done: BooleanText;
  detection_depth: DetectionDepth;
  crash_reporting_enabled: BooleanText;
  crash_hint_shown: BooleanText;
  system_ram_gb: number;
  detected_profile: string;
  gpu_available: boolean;
  crash_reporting_available: boolean;
}

/** The body of PUT /settings: exactly one key of `SettingsRecord` with its new value. */
export type SettingsChange = {
  [K in keyof SettingsRecord]: { [P in K]: SettingsRecord[K] };
}[keyof SettingsRecord];

export type ProcessingLogOperation =
  | 'document_created'
  | 'detection_completed'
  | 'document_anonymized'
  | 'document_exported'
  | 'text_deanonymized'
  | 'file_deanonymized'
  | 'mapping_exported'
  | 'mapping_destroyed'
  | 'certificate_generated'
  | 'log_exported'
  | 'document_deleted'
  | 'document_purged'
  | 'project_created'
  | 'project_deleted'
  | 'delete_all_data'
  | 'rule_created'
  | 'rule_updated'
  | 'rule_deleted'
  | 'rules_imported'
  | 'rules_exported'
  | 'crash_reporting_enabled'
  | 'crash_reporting_disabled'
  | 'profile_created'
  | 'profile_updated'
  | 'profile_deleted'
  | 'profile_applied'
  | 'key_restored';

export interface ProcessingLogEntry {
  seq: number;
  operation: ProcessingLogOperation | string;
  created_at: string;
  project_id: string | null;
  project_name: string | null;
  document_id: string | null;
  document_filename: string | null;
  details: Record<string, string | number | boolean | null> | null;
}

export interface ProcessingLogPage {
  entries: ProcessingLogEntry[];
  total: number;
}

/** Front end only; each value may be missing. */
export interface ProcessingLogFilter {
  projectId?: string;
  operation?: string;
  dateFrom?: string;
  dateTo?: string;
}

export type LogChainState = 'ok' | 'broken' | 'head_mismatch' | 'head_unverifiable';

export interface LogChainStatus {
  status: LogChainState;
  first_broken_seq: number | null;
}

export interface CrashFrame {
  file: string;
  line: number;
  function: string;
}

export interface FrontendCrashReport {
  /** At most 128 characters. */
  error_type: string;
  frames: CrashFrame[];
}

export interface CrashReportStatus {
  queued_count: number;
}

export interface CrashReportSamples {
  samples: {
    backend: Record<string, unknown>;
    host: Record<string, unknown>;
    frontend: Record<string, unknown>;
  };
}

export interface ModelInfo {
  downloaded: boolean;
  size_mb: number;
  /** "ner_flair_de", "ner_flair_en", "ner_gliner2", "ner_gliner", "slm", "ocr" or another. */
  model_type: string;
}

export interface ModelsStatus {
  models: Record<string, ModelInfo>;
  total_download_mb: number;
}

export interface SecurityStatus {
  has_key: boolean;
  key_recovery_needed: boolean;
}

export interface KeyBackup {
  key_base64: string;
}

// Data of the detection event stream (POST /documents/{id}/detect), one type per event name.
export interface QueueWaitEvent {
  message?: string;
  message_key?: string;
}

export interface StageStartEvent {
  stage?: string;
  message_key?: string;
  message?: string;
}

export interface DetectionsBatchEvent {
  stage?: string;
  detections?: StreamedDetection[];
}

export interface StageProgressEvent {
  stage: string;
  message_key: string;
  message?: string;
  done?: number;
  total?: number;
}

export interface StageCompleteEvent {
  stage?: string;
  message_key?: string;
  message?: string;
  detections_found?: number;
}

export interface DetectionCompleteEvent {
  total_detections?: number;
  duration_ms?: number;
}

export interface StageWarningEvent {
  message?: string;
  reason?: string;
}

export interface StreamErrorEvent {
  message?: string;
}

export interface DetectionStreamEvents {
  queue_wait: QueueWaitEvent;
  stage_start: StageStartEvent;
  detections_batch: DetectionsBatchEvent;
  stage_progress: StageProgressEvent;
  stage_complete: StageCompleteEvent;
  complete: DetectionCompleteEvent;
  stage_warning: StageWarningEvent;
  error: StreamErrorEvent;
}

// Data of the model-download event stream (POST /models/download).
export interface ModelProgressEvent {
  model_name: string;
  downloaded_bytes?: number;
  total_bytes?: number;
  status?: string;
  percentage?: number;
  message?: string;
}

export interface ModelErrorEvent {
  model_name: string;
  message?: string;
}

export interface ModelDownloadCompleteEvent {
  failed?: number;
}

export interface ModelDownloadEvents {
  model_progress: ModelProgressEvent;
  model_error: ModelErrorEvent;
  complete: ModelDownloadCompleteEvent;
}
