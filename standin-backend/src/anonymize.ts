import type {
  AnonymizationResult,
  DeanonymizeResult,
  Detection,
  EntityCluster,
  MappingEntry,
  RestorabilityReport,
} from '../../frontend/src/lib/api/types.ts';
import { isPiiType, type PiiCode, PLACEHOLDER_PATTERN, placeholderWord } from './pii.ts';
import type { DocumentState, MappingRecord, ProjectState, Store } from './state.ts';

export interface AnonymizeOptions {
  /** Absent means every type. */
  enabledTypes?: ReadonlySet<string>;
  threshold: number;
  disabledLabels: ReadonlySet<string>;
}

export function customLabelOf(detection: Detection): string | null {
  if (!detection.metadata_json) return null;
  try {
    const meta: unknown = JSON.parse(detection.metadata_json);
    const label = meta && typeof meta === 'object' ? (meta as Record<string, unknown>).custom_label : undefined;
    return typeof label === 'string' ? label : null;
  } catch {
    return null;
  }
}

/** The same rule the review applies: what the user sees as "will be replaced" is what gets replaced. */
function isIncluded(detection: Detection, options: AnonymizeOptions): boolean {
  if (detection.status === 'rejected') return false;
  const label = detection.pii_type === 'OTHER' ? customLabelOf(detection) : null;
  if (label !== null ? options.disabledLabels.has(label) : options.enabledTypes && !options.enabledTypes.has(detection.pii_type)) return false;
  return detection.status === 'confirmed' || detection.confidence >= options.threshold;
}

/** Included detections by position; of two overlapping ones the earlier (then the longer) wins. */
function replaceable(detections: readonly Detection[], options: AnonymizeOptions): Detection[] {
  const sorted = detections.filter((d) => isIncluded(d, options)).sort((a, b) => a.start - b.start || b.end - a.end);
  const chosen: Detection[] = [];
  for (const detection of sorted) {
    if (chosen.length === 0 || detection.start >= chosen.at(-1)!.end) chosen.push(detection);
  }
  return chosen;
}

// A value keeps its own blanks: "Anna\u00a0Schmidt" and "Anna Schmidt" restore as each was written.
function entityKey(word: string, value: string): string {
  return `${word}\u0000${value}`;
}

/**
 * The placeholder-shaped words a text already holds ("PERSON_1" of "[PERSON_1]", or written without
 * brackets): a new placeholder must not be one of them, or restoring would put a value where the
 * writer's own word stood.
 */
function placeholderWordsIn(text: string): Set<string> {
  return new Set(Array.from(text.matchAll(/(?<![A-Za-z0-9_])[A-Z][A-Z_]*_\d+(?![A-Za-z0-9_])/g), (m) => m[0]));
}

/** The project's placeholder for a value, made on first use; numbers never repeat within a project. */
function placeholderFor(project: ProjectState, word: string, value: string, type: PiiCode, taken: ReadonlySet<string>): MappingRecord {
  const key = entityKey(word, value);
  const known = project.mapping.get(key);
  if (known) return known;
  let number = (project.counters.get(word) ?? 0) + 1;
  while (taken.has(`${word}_${number}`)) number++;
  project.counters.set(word, number);
  const record: MappingRecord = { placeholder: `[${word}_${number}]`, originalText: value, piiType: type, documents: new Set() };
  project.mapping.set(key, record);
  return record;
}

export function anonymizeDocument(doc: DocumentState, project: ProjectState, options: AnonymizeOptions): AnonymizationResult {
  const pieces: string[] = [];
  const used = new Map<string, { entry: MappingEntry; cluster: { placeholder: string; pii_type: string; custom_label: string | null; detection_ids: string[] } }>();
  let cursor = 0;
  const taken = placeholderWordsIn(doc.text);
  for (const detection of replaceable(doc.detections, options)) {
    const label = detection.pii_type === 'OTHER' ? customLabelOf(detection) : null;
    const type = isPiiType(detection.pii_type) ? detection.pii_type : 'OTHER';
    const value = doc.text.slice(detection.start, detection.end);
    const record = placeholderFor(project, label ?? placeholderWord(type), value, type, taken);
    record.documents.add(doc.id);
    pieces.push(doc.text.slice(cursor, detection.start), record.placeholder);
    cursor = detection.end;
    const seen = used.get(record.placeholder);
    if (seen) {
      seen.entry.occurrences++;
      seen.cluster.detection_ids.push(detection.id);
    } else {
      used.set(record.placeholder, {
        entry: { placeholder: record.placeholder, original_text: record.originalText, pii_type: type, occurrences: 1 },
        cluster: { placeholder: record.placeholder, pii_type: type, custom_label: label, detection_ids: [detection.id] },
      });
    }
  }
  pieces.push(doc.text.slice(cursor));
  const mapping = [...used.values()].map((u) => u.entry);
  return {
    anonymized_text: pieces.join(''),
    mapping,
    clusters: [...used.values()].map((u) => u.cluster as EntityCluster),
    stats: {
      total_replacements: mapping.reduce((sum, e) => sum + e.occurrences, 0),
      unique_entities: mapping.length,
      pii_types_found: [...new Set(mapping.map((e) => e.pii_type))],
    },
    project_id: project.id,
  };
}

export function placeholderIndex(project: ProjectState): Map<string, string> {
  return new Map([...project.mapping.values()].map((r) => [r.placeholder, r.originalText]));
}

/** What a restore found: placeholders put back and bracketed ones the project does not know. */
export interface RestoreCount {
  replacements: number;
  // A set: a reply may hold thousands of unknown placeholders, and a list searched for each would make restoring quadratic.
  unmatched: Set<string>;
}

/**
 * Puts the originals back into a text. With `allowBracketless`, a placeholder whose brackets a
 * language model dropped (PERSON_1) is restored too, but only when the project knows it.
 */
export function restorePlaceholders(project: ProjectState, allowBracketless: boolean): (text: string, count?: RestoreCount) => string {
  const originals = placeholderIndex(project);
  const pattern = allowBracketless ? /\[[A-Z][A-Z_]*_\d+\]|(?<![\w[])[A-Z][A-Z_]*_\d+(?![\w\]])/g : PLACEHOLDER_PATTERN;
  return (text, count) =>
    text.replace(pattern, (found) => {
      const original = originals.get(found.startsWith('[') ? found : `[${found}]`);
      if (original !== undefined) {
        if (count) count.replacements++;
        return original;
      }
      if (count && found.startsWith('[')) count.unmatched.add(found);
      return found;
    });
}

export function deanonymizeText(project: ProjectState, text: string, allowBracketless: boolean, documents: Iterable<DocumentState>): DeanonymizeResult {
  const count: RestoreCount = { replacements: 0, unmatched: new Set() };
  const restored = restorePlaceholders(project, allowBracketless)(text, count);
  return {
    restored_text: restored,
    replacements_made: count.replacements,
    unmatched_placeholders: [...count.unmatched],
    exact_restore: isExactRestore(text, restored, documents),
  };
}

/** The text is a reviewed document's own anonymized text, and restoring gives that document back. */
function isExactRestore(text: string, restored: string, documents: Iterable<DocumentState>): boolean {
  for (const doc of documents) {
    const result = doc.anonymization;
    if (result && !isStale(doc) && result.result.anonymized_text === text && doc.text === restored && doc.status !== 'purged') return true;
  }
  return false;
}

export function isStale(doc: DocumentState): boolean {
  return doc.anonymization !== null && doc.anonymization.detectionsVersion !== doc.detectionsVersion;
}

export function restorabilityReport(store: Store): RestorabilityReport {
  const report: RestorabilityReport = { checked: 0, ok: 0, findings: [], mapping_findings: [], destroyed_projects: [] };
  for (const project of store.projects.values()) {
    if (project.mappingDestroyedAt) {
      report.destroyed_projects.push({ project_id: project.id, project_name: project.name, destroyed_at: project.mappingDestroyedAt });
    }
  }
  for (const doc of store.documents.values()) {
    const project = store.projects.get(doc.projectId);
    if (!doc.anonymization || !project || destroyedSince(project, doc)) continue;
    report.checked++;
    const status = restoreProblem(doc, project);
    if (status) report.findings.push({ document_id: doc.id, filename: doc.filename, project_name: project.name, status });
    else report.ok++;
  }
  return report;
}

// Documents anonymized before their project's mapping was destroyed are unrestorable by choice.
function destroyedSince(project: ProjectState, doc: DocumentState): boolean {
  return project.mappingDestroyedAt !== null && !doc.anonymization!.result.mapping.every((e) => placeholderIndex(project).has(e.placeholder));
}

function restoreProblem(doc: DocumentState, project: ProjectState): 'stale' | 'drift' | 'restore_mismatch' | null {
  if (isStale(doc)) return 'stale';
  const originals = placeholderIndex(project);
  const result = doc.anonymization!.result;
  if (!result.mapping.every((e) => originals.get(e.placeholder) === e.original_text)) return 'drift';
  if (doc.status === 'purged') return null;
  const restored = result.anonymized_text.replace(PLACEHOLDER_PATTERN, (p) => originals.get(p) ?? p);
  return restored === doc.text ? null : 'restore_mismatch';
}
