import { createHash, randomUUID } from 'node:crypto';
import type { Detection, DetectionDepth, DetectionRule, StreamedDetection } from '../../../frontend/src/lib/api/types.ts';
import { type Candidate, type Language, Scanner } from './candidate.ts';
import { NER_FINDERS } from './ner.ts';
import { PATTERN_FINDERS } from './patterns.ts';
import { repeatsOf } from './repeats.ts';
import { NeverFlag } from './never-flag.ts';
import { RuleEngine } from './rule-engine.ts';
import { SpanSet } from './spans.ts';
import { TextView } from './view.ts';

const CHUNK_CHARS = 32 * 1024;

export interface RunSink {
  send(event: string, data: unknown): void;
}

export interface RunSetup {
  text: string;
  language: Language;
  depth: DetectionDepth;
  rules: readonly DetectionRule[];
  /** Whether the context model counts as installed; a thorough run without it says so. */
  contextModelReady: boolean;
  /** The run's rule time, when not the usual one. */
  ruleTimeLimitMs?: number;
  /** The text is a table (CSV): its tabs and line ends part cells and rows, not the words of a value. */
  table?: boolean;
}

export interface RunOutcome {
  detections: Detection[];
  ruleHits: Map<string, number>;
  durationMs: number;
}

/** A finding placed in the document text (the candidate's offsets are the view's). */
interface Finding {
  candidate: Candidate;
  start: number;
  end: number;
  dismissedBy: DetectionRule | null;
}

/**
 * One detection run: the precision scan (rules and patterns), then the semantic stage (names,
 * organisations, places), each over the text in slices so that batches and progress reach the
 * client while the run goes on. Gives null when the signal aborts the run.
 */
export async function runDetection(setup: RunSetup, sink: RunSink, signal: AbortSignal): Promise<RunOutcome | null> {
  const rules = RuleEngine.forRun(setup.rules, setup.ruleTimeLimitMs);
  signal.addEventListener('abort', () => rules.close());
  try {
    return await run(setup, rules, sink, signal);
  } finally {
    rules.close();
  }
}

async function run(setup: RunSetup, rules: RuleEngine, sink: RunSink, signal: AbortSignal): Promise<RunOutcome | null> {
  const started = performance.now();
  const view = TextView.of(setup.text);
  const spans = new SpanSet();
  const dismissed = new Map<Candidate, DetectionRule | null>();
  let neverFlag = new NeverFlag([]);
  // What a user flags always stays flagged; a never-flag rule judges what the finders found.
  const dismisserOf = (c: Candidate) => (c.source === 'rule' ? null : neverFlag.dismisser(c.start, c.end, c.type));
  const findingOf = (candidate: Candidate): Finding => {
    const [start, end] = view.original(candidate.start, candidate.end);
    return { candidate, start, end, dismissedBy: dismissed.get(candidate) ?? null };
  };
  const keep = (candidates: Candidate[], stage: string, overPieces = false) => {
    const accepted = spans.addAll(candidates, overPieces);
    for (const c of accepted) if (!dismissed.has(c)) dismissed.set(c, dismisserOf(c));
    if (accepted.length > 0) sink.send('detections_batch', { stage, detections: accepted.map((c) => streamed(findingOf(c), setup.text)) });
    return accepted.length;
  };
  const slices = sliceBounds(view.text);

  sink.send('queue_wait', { message_key: 'queue_wait', message: 'Preparing the local detection engine…' });
  await nextTurn();
  sink.send('stage_start', { stage: 'patterns', message_key: 'patterns_start', message: 'Scanning for structured data…' });
  const matches = await rules.matches(view.text);
  neverFlag = matches.neverFlag;
  const ruleHits = bySlice(matches.flagged, slices);
  const patterns = new Scanner(PATTERN_FINDERS, setup.language, view.text, 'pattern');
  let patternCount = 0;
  for (const [index, [from, to]] of slices.entries()) {
    if (signal.aborted) return null;
    patternCount += keep([...ruleHits[index]!, ...patterns.scan(from, to)], 'patterns');
    await nextTurn();
  }
  sink.send('stage_complete', { stage: 'patterns', message_key: 'patterns_complete', message: `Precision scan complete: ${patternCount} found.`, detections_found: patternCount });

  if (setup.depth === 'thorough' && !setup.contextModelReady) {
    sink.send('stage_warning', { reason: 'slm_not_downloaded', message: "The AI context model isn't downloaded yet. Detection ran on patterns and names only." });
  }
  sink.send('stage_start', { stage: 'ner', message_key: 'ner_start', message: 'Analyzing the language for personal references…' });
  const names = new Scanner(NER_FINDERS, setup.language, view.text, 'ner');
  let nerCount = 0;
  for (const [index, [from, to]] of slices.entries()) {
    if (signal.aborted) return null;
    nerCount += keep(names.scan(from, to), 'ner');
    const done = index + 1;
    sink.send('stage_progress', {
      stage: 'ner',
      // The stage's own text: the progress counts are in the message for clients without a text of their own.
      message_key: 'ner_start',
      message: `Analyzing the language for personal references… ${done} of ${slices.length}`,
      done,
      total: slices.length,
    });
    await nextTurn();
  }
  // Last, what either stage found once is found wherever else the text holds it, sent slice by slice
  // as the stages send theirs. A rule finds every match of its own, and a dismissed value is no value
  // to look for.
  const repeats = bySlice(repeatsOf(spans.all().filter((c) => c.source !== 'rule' && !dismissed.get(c)), view.text, setup.table ?? false), slices);
  for (const found of repeats) {
    if (signal.aborted) return null;
    if (found.length === 0) continue;
    nerCount += keep(found, 'ner', true);
    await nextTurn();
  }
  sink.send('stage_complete', { stage: 'ner', message_key: 'ner_complete', message: `Semantic analysis complete: ${nerCount} found.`, detections_found: nerCount });
  if (signal.aborted) return null;

  if (rules.exhausted) {
    sink.send('stage_warning', {
      reason: 'rules_time_limit',
      message: 'Your detection rules took too long for this document; some were not applied. Review the result with care.',
    });
  }
  const findings = spans.all().map(findingOf);
  return { detections: findings.map((f) => stored(f, setup.text)), ruleHits: countRuleHits(findings, matches.flagged, spans), durationMs: Math.round(performance.now() - started) };
}

function nextTurn(): Promise<void> {
  return new Promise((resolve) => setImmediate(resolve));
}

/** Slices of CHUNK_CHARS; a value across a cut is found whole by the slice it starts in (Scanner). */
function sliceBounds(text: string): Array<[number, number]> {
  const bounds: Array<[number, number]> = [];
  for (let start = 0; start < text.length; ) {
    let end = Math.min(start + CHUNK_CHARS, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end++;
    bounds.push([start, end]);
    start = end;
  }
  return bounds.length > 0 ? bounds : [[0, 0]];
}

/** Candidates by the slice they start in: the rule matches, so that each slice weighs them against its own findings, and the repeats of found values. */
function bySlice(candidates: Candidate[], slices: Array<[number, number]>): Candidate[][] {
  const grouped = slices.map((): Candidate[] => []);
  for (const candidate of candidates) {
    let low = 0;
    let high = slices.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (slices[mid]![0] <= candidate.start) low = mid;
      else high = mid - 1;
    }
    grouped[low]!.push(candidate);
  }
  return grouped;
}

function sourceOf(finding: Finding): string {
  return finding.dismissedBy && finding.candidate.source !== 'rule' ? `${finding.candidate.source},rule` : finding.candidate.source;
}

function streamed(finding: Finding, text: string): StreamedDetection {
  const { candidate, start, end } = finding;
  return {
    start,
    end,
    text: text.slice(start, end),
    pii_type: candidate.type,
    confidence: candidate.confidence,
    source: sourceOf(finding),
  };
}

function stored(finding: Finding, text: string): Detection {
  const { candidate, dismissedBy } = finding;
  const value = text.slice(finding.start, finding.end);
  const ruleId = dismissedBy?.id ?? candidate.ruleId;
  return {
    id: randomUUID(),
    ...streamed(finding, text),
    status: dismissedBy ? 'rejected' : 'pending',
    cluster_id: clusterId(candidate.customLabel ?? candidate.type, value),
    ...(ruleId ? { rule_id: ruleId } : {}),
    ...(candidate.customLabel ? { metadata_json: JSON.stringify({ custom_label: candidate.customLabel }) } : {}),
  };
}

/**
 * Mentions of one value under one type form one entity cluster, however they are written: in any
 * letter case, with any blanks, either apostrophe, accents composed or not, invisible characters aside.
 */
export function clusterId(type: string, value: string): string {
  const key = value.normalize('NFC').replace(/\p{Cf}/gu, '').replace(/\s+/gu, ' ').replace(/’/g, "'").trim().toLocaleLowerCase();
  return createHash('sha256').update(`${type}\u0000${key}`).digest('hex').slice(0, 12);
}

/**
 * A never-flag rule hits each finding it dismissed; an always-flag rule each of its matches that a
 * finding protects, its own or a longer one holding the term ("Quellborn" of "anna@quellborn.de").
 */
function countRuleHits(findings: readonly Finding[], flagged: readonly Candidate[], spans: SpanSet): Map<string, number> {
  const hits = new Map<string, number>();
  const hit = (id: string) => hits.set(id, (hits.get(id) ?? 0) + 1);
  for (const { dismissedBy } of findings) if (dismissedBy) hit(dismissedBy.id);
  for (const match of flagged) {
    const finding = findings[spans.holderOf(match.start, match.end)];
    if (finding && !finding.dismissedBy) hit(match.ruleId!);
  }
  return hits;
}
