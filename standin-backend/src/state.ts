import { randomBytes } from 'node:crypto';
import type {
  AnonymizationResult,
  Detection,
  DetectionInputs,
  DetectionProfile,
  DetectionRule,
  DocumentStatus,
  DocumentWarning,
  FrontendCrashReport,
  ModelInfo,
} from '../../frontend/src/lib/api/types.ts';
import type { PiiCode } from './pii.ts';
import { ProcessingLog } from './processing-log.ts';
import { defaultSettings, type StoredSettings } from './settings.ts';
import type { FileEncoding } from './text-decode.ts';

export const DEFAULT_PROJECT_ID = 'default';

export interface AnonymizationState {
  result: AnonymizationResult;
  /** The document's detection version the result was made from; a later change makes it stale. */
  detectionsVersion: number;
}

export interface DocumentState {
  id: string;
  projectId: string;
  text: string;
  filename: string | null;
  mimeType: string;
  createdAt: string;
  status: DocumentStatus;
  warnings: DocumentWarning[];
  detections: Detection[];
  detectionsVersion: number;
  detectionInputs: DetectionInputs | null;
  anonymization: AnonymizationState | null;
  /** How the uploaded file was written, so that its exports are written the same way; UTF-8 otherwise. */
  written: FileEncoding;
}

export interface MappingRecord {
  placeholder: string;
  originalText: string;
  piiType: PiiCode;
  /** Documents whose anonymization used this entry. */
  documents: Set<string>;
}

export interface ProjectState {
  id: string;
  name: string;
  createdAt: string;
  /** Keyed by entity (placeholder word and value), so one value keeps one placeholder per project. */
  mapping: Map<string, MappingRecord>;
  counters: Map<string, number>;
  mappingDestroyedAt: string | null;
}

export interface DestructionRecord {
  projectId: string;
  projectName: string;
  destroyedAt: string;
  placeholdersDestroyed: number;
  affectedDocuments: number;
  logSeq: number;
  logHash: string;
}

export interface ModelState extends ModelInfo {
  name: string;
}

export interface Store {
  documents: Map<string, DocumentState>;
  projects: Map<string, ProjectState>;
  rules: Map<string, DetectionRule>;
  profiles: Map<string, DetectionProfile>;
  settings: StoredSettings;
  log: ProcessingLog;
  destructions: DestructionRecord[];
  crashQueue: FrontendCrashReport[];
  models: ModelState[];
  key: Buffer;
  /** Detection runs in flight, by document id. */
  runs: Map<string, AbortController>;
  /** How detection runs misbehave; set through the test hooks of a test build only. */
  detectTrial: DetectTrial;
}

export interface DetectTrial {
  /** Pause before each event of a run's stream. */
  eventDelayMs: number;
  /** Answers for the next detect requests, used up one per request, before any run starts. */
  failures: Array<{ status: number; detail: string }>;
  /** Close the stream after this many events, without completion. */
  cutAfterEvents: number | null;
  /** A run's rule time other than the usual one, so that running out of it can be tried. */
  ruleTimeLimitMs: number | null;
}

export interface StoreOptions {
  modelsMissing: boolean;
}

export function createStore(options: StoreOptions): Store {
  const store: Store = {
    documents: new Map(),
    projects: new Map(),
    rules: new Map(),
    profiles: new Map(),
    settings: defaultSettings(),
    log: new ProcessingLog(
      () => store.key,
      (projectId, documentId) => ({
        projectName: (projectId && store.projects.get(projectId)?.name) || null,
        documentFilename: (documentId && store.documents.get(documentId)?.filename) || null,
      }),
    ),
    destructions: [],
    crashQueue: [],
    models: builtInModels(!options.modelsMissing),
    key: randomBytes(32),
    runs: new Map(),
    detectTrial: { eventDelayMs: 0, failures: [], cutAfterEvents: null, ruleTimeLimitMs: null },
  };
  addDefaultProject(store);
  return store;
}

export function addDefaultProject(store: Store): void {
  store.projects.set(DEFAULT_PROJECT_ID, newProject(DEFAULT_PROJECT_ID, 'Default Project'));
}

export function newProject(id: string, name: string): ProjectState {
  return { id, name, createdAt: new Date().toISOString(), mapping: new Map(), counters: new Map(), mappingDestroyedAt: null };
}

// Sizes are those of models a real backend would fetch; the stand-in only simulates the download.
function builtInModels(downloaded: boolean): ModelState[] {
  return [
    { name: 'flair-ner-german', model_type: 'ner_flair_de', size_mb: 1500, downloaded },
    { name: 'flair-ner-english', model_type: 'ner_flair_en', size_mb: 420, downloaded },
    { name: 'gliner2-multi', model_type: 'ner_gliner2', size_mb: 780, downloaded },
    { name: 'context-verifier-3b', model_type: 'slm', size_mb: 2400, downloaded },
    { name: 'context-verifier-0.5b', model_type: 'slm', size_mb: 800, downloaded },
    { name: 'ocr-latin', model_type: 'ocr', size_mb: 120, downloaded },
  ];
}

export function hasStoredData(store: Store): boolean {
  return store.documents.size > 0 || [...store.projects.values()].some((p) => p.mapping.size > 0);
}
