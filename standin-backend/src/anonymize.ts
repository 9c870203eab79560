import type {
  AnonymizationResult,
  DeanonymizeResult,
  Detection,
  EntityCluster,
  MappingEntry,
  RestorabilityReport,
} from '../../frontend/src/lib/api/types.ts';
import { isPiiType, type PiiCode, piiTypeOfWord, PLACEHOLDER_PATTERN, placeholderWord } from './pii.ts';
import type { DocumentState, MappingRecord, ProjectState, Store } from './state.ts';

export interface AnonymizeOptions {
  /** Absent means every type. */
  enabledTypes?: ReadonlySet<string>;
  threshold: number;
  disabledLabels: ReadonlySet<string>;
  /** The rules that match in any letter case: what one of them found is one value in every case. */
  caseInsensitiveRules?: ReadonlySet<string>;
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
// Only a rule that ignores letter case makes "QUELLBORN" and "quellborn" one client (restored as first written).
function entityKey(word: string, value: string, foldCase: boolean): string {
  return `${word}\u0000${foldCase ? value.toLocaleLowerCase() : value}`;
}

/**
 * The placeholder-shaped words the project's documents already hold ("PERSON_1" of "[PERSON_1]", or
 * written without brackets), in their texts and in their anonymized texts: a new placeholder must not
 * be one of them, or restoring would put a value where a writer's own word stood, in this document
 * or in another one of the project.
 */
function placeholderWordsIn(documents: Iterable<DocumentState>): Set<string> {
  const words = new Set<string>();
  const collect = (text: string) => {
    for (const m of text.matchAll(/(?<![A-Za-z0-9_])[A-Z][A-Z_]*_\d+(?![A-Za-z0-9_])/g)) words.add(m[0]);
  };
  for (const doc of documents) {
    collect(doc.text);
    if (doc.anonymization) collect(doc.anonymization.result.anonymized_text);
  }
  return words;
}

/** The project's placeholder for a value, made on first use; numbers never repeat within a project. */
function placeholderFor(project: ProjectState, word: string, value: string, type: PiiCode, taken: ReadonlySet<string>, foldCase: boolean): MappingRecord {
  const key = entityKey(word, value, foldCase);
  const known = project.mapping.get(key);
  if (known) return known;
  let number = (project.counters.get(word) ?? 0) + 1;
  while (taken.has(`${word}_${number}`)) number++;
  project.counters.set(word, number);
  const record: MappingRecord = { placeholder: `[${word}_${number}]`, originalText: value, piiType: type, documents: new Set() };
  project.mapping.set(key, record);
  return record;
}

/** A stretch of the document that gets a placeholder: a detection's value, or a literal placeholder. */
interface Replacement {
  start: number;
  end: number;
  detection: Detection | null;
}

/**
 * The included detections, and the places where the document's own text is a placeholder the
 * project has already issued (a form letter's "[PERSON_1]", an earlier reply pasted back). Left as
 * it is, such a literal would be restored as the value the project gave that placeholder; replaced
 * by a placeholder of its own whose original is the literal, it comes back as written.
 */
function replacements(doc: DocumentState, project: ProjectState, options: AnonymizeOptions): Replacement[] {
  const chosen: Replacement[] = replaceable(doc.detections, options).map((d) => ({ start: d.start, end: d.end, detection: d }));
  const issued = placeholderIndex(project);
  const literals = Array.from(doc.text.matchAll(PLACEHOLDER_PATTERN))
    .filter((m) => issued.has(m[0]))
    .map((m): Replacement => ({ start: m.index, end: m.index + m[0].length, detection: null }));
  if (literals.length === 0) return chosen;
  const merged: Replacement[] = [];
  let next = 0;
  for (const literal of literals) {
    while (next < chosen.length && chosen[next]!.end <= literal.start) merged.push(chosen[next++]!);
    if (next < chosen.length && chosen[next]!.start < literal.end) continue;
    merged.push(literal);
  }
  return merged.concat(chosen.slice(next));
}

/** The word, type and custom label of a replacement's placeholder; a literal keeps the word it was written with. */
function kindOf({ detection }: Replacement, value: string): { word: string; type: PiiCode; label: string | null } {
  if (!detection) {
    const word = value.slice(1, value.lastIndexOf('_'));
    return { word, type: piiTypeOfWord(word), label: null };
  }
  const label = detection.pii_type === 'OTHER' ? customLabelOf(detection) : null;
  const type = isPiiType(detection.pii_type) ? detection.pii_type : 'OTHER';
  return { word: label ?? placeholderWord(type), type, label };
}

export function anonymizeDocument(doc: DocumentState, project: ProjectState, options: AnonymizeOptions, projectDocuments: Iterable<DocumentState>): AnonymizationResult {
  const pieces: string[] = [];
  const used = new Map<string, { entry: MappingEntry; cluster: { placeholder: string; pii_type: string; custom_label: string | null; detection_ids: string[] } }>();
  let cursor = 0;
  const taken = placeholderWordsIn([doc, ...projectDocuments]);
  for (const replacement of replacements(doc, project, options)) {
    const { start, end, detection } = replacement;
    const value = doc.text.slice(start, end);
    const { word, type, label } = kindOf(replacement, value);
    const foldCase = detection?.source === 'rule' && options.caseInsensitiveRules?.has(detection.rule_id ?? '') === true;
    const record = placeholderFor(project, word, value, type, taken, foldCase);
    record.documents.add(doc.id);
    pieces.push(doc.text.slice(cursor, start), record.placeholder);
    cursor = end;
    const detectionIds = detection ? [detection.id] : [];
    const seen = used.get(record.placeholder);
    if (seen) {
      seen.entry.occurrences++;
      seen.cluster.detection_ids.push(...detectionIds);
    } else {
      used.set(record.placeholder, {
        entry: { placeholder: record.placeholder, original_text: record.originalText, pii_type: type, occurrences: 1 },
        cluster: { placeholder: record.placeholder, pii_type: type, custom_label: label, detection_ids: detectionIds },
      });
    }
  }
  pieces.push(doc.text.slice(cursor));
  const mapping = [...used.values()].map((u) => u.entry);
  return {
    anonymized_text: pieces.join(''),
    mapping,
    // A literal placeholder is no finding of the review, so it forms no entity cluster.
    clusters: [...used.values()].filter((u) => u.cluster.detection_ids.length > 0).map((u) => u.cluster as EntityCluster),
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
