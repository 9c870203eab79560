import { createHash, randomUUID } from 'node:crypto';
import type { Detection, DetectionDepth, DetectionRule, StreamedDetection } from '../../../frontend/src/lib/api/types.ts';
import { alwaysFlagCandidates, compileRules, dismissingRule } from '../rules.ts';
import { type Candidate, type Language, runFinders } from './candidate.ts';
import { NER_FINDERS } from './ner.ts';
import { PATTERN_FINDERS } from './patterns.ts';
import { SpanSet } from './spans.ts';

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
}

export interface RunOutcome {
  detections: Detection[];
  ruleHits: Map<string, number>;
  durationMs: number;
}

interface Finding {
  candidate: Candidate;
  dismissedBy: DetectionRule | null;
}

/**
 * One detection run: the precision scan (rules and patterns), then the semantic stage (names,
 * organisations, places), each over the text in slices so that batches and progress reach the
 * client while the run goes on. Gives null when the signal aborts the run.
 */
export async function runDetection(setup: RunSetup, sink: RunSink, signal: AbortSignal): Promise<RunOutcome | null> {
  const started = performance.now();
  const spans = new SpanSet();
  const neverRules = compileRules(setup.rules, 'never_flag');
  const findings: Finding[] = [];
  const keep = (accepted: Candidate[], stage: string) => {
    const batch = accepted.map((candidate) => ({ candidate, dismissedBy: dismissingRule(neverRules, setup.text.slice(candidate.start, candidate.end), candidate.type) }));
    findings.push(...batch);
    if (batch.length > 0) sink.send('detections_batch', { stage, detections: batch.map((f) => streamed(f, setup.text)) });
    return batch.length;
  };
  const chunks = sliceText(setup.text);

  sink.send('queue_wait', { message_key: 'queue_wait', message: 'Preparing the local detection engine…' });
  await nextTurn();
  sink.send('stage_start', { stage: 'patterns', message_key: 'patterns_start', message: 'Scanning for structured data…' });
  const alwaysRules = compileRules(setup.rules, 'always_flag');
  let patternCount = keep(spans.addAll(alwaysRules.flatMap((compiled) => alwaysFlagCandidates(compiled, setup.text))), 'patterns');
  for (const chunk of chunks) {
    if (signal.aborted) return null;
    patternCount += keep(spans.addAll(runFinders(PATTERN_FINDERS, chunk.text, chunk.start, 'pattern', setup.language)), 'patterns');
    await nextTurn();
  }
  sink.send('stage_complete', { stage: 'patterns', message_key: 'patterns_complete', message: `Precision scan complete: ${patternCount} found.`, detections_found: patternCount });

  if (setup.depth === 'thorough' && !setup.contextModelReady) {
    sink.send('stage_warning', { reason: 'slm_not_downloaded', message: "The AI context model isn't downloaded yet. Detection ran on patterns and names only." });
  }
  sink.send('stage_start', { stage: 'ner', message_key: 'ner_start', message: 'Analyzing the language for personal references…' });
  let nerCount = 0;
  for (const [index, chunk] of chunks.entries()) {
    if (signal.aborted) return null;
    nerCount += keep(spans.addAll(runFinders(NER_FINDERS, chunk.text, chunk.start, 'ner', setup.language)), 'ner');
    const done = index + 1;
    sink.send('stage_progress', {
      stage: 'ner',
      // The stage's own text: the progress counts are in the message for clients without a text of their own.
      message_key: 'ner_start',
      message: `Analyzing the language for personal references… ${done} of ${chunks.length}`,
      done,
      total: chunks.length,
    });
    await nextTurn();
  }
  sink.send('stage_complete', { stage: 'ner', message_key: 'ner_complete', message: `Semantic analysis complete: ${nerCount} found.`, detections_found: nerCount });
  if (signal.aborted) return null;

  findings.sort((a, b) => a.candidate.start - b.candidate.start);
  return { detections: findings.map((f) => stored(f, setup.text)), ruleHits: countRuleHits(findings), durationMs: Math.round(performance.now() - started) };
}

function nextTurn(): Promise<void> {
  return new Promise((resolve) => setImmediate(resolve));
}

/** Slices of about CHUNK_CHARS that end at a line break, so no finding is cut in two. */
function sliceText(text: string): Array<{ start: number; text: string }> {
  const slices: Array<{ start: number; text: string }> = [];
  let start = 0;
  while (start < text.length) {
    let end = Math.min(start + CHUNK_CHARS, text.length);
    if (end < text.length) {
      const lineEnd = text.lastIndexOf('\n', end);
      if (lineEnd > start) end = lineEnd + 1;
    }
    slices.push({ start, text: text.slice(start, end) });
    start = end;
  }
  return slices.length > 0 ? slices : [{ start: 0, text: '' }];
}

function sourceOf(finding: Finding): string {
  return finding.dismissedBy && finding.candidate.source !== 'rule' ? `${finding.candidate.source},rule` : finding.candidate.source;
}

function streamed(finding: Finding, text: string): StreamedDetection {
  const { candidate } = finding;
  return {
    start: candidate.start,
    end: candidate.end,
    text: text.slice(candidate.start, candidate.end),
    pii_type: candidate.type,
    confidence: candidate.confidence,
    source: sourceOf(finding),
  };
}

function stored(finding: Finding, text: string): Detection {
  const { candidate, dismissedBy } = finding;
  const value = text.slice(candidate.start, candidate.end);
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

/** Mentions of one value under one type form one entity cluster. */
export function clusterId(type: string, value: string): string {
  return createHash('sha256').update(`${type}\u0000${value.toLocaleLowerCase()}`).digest('hex').slice(0, 12);
}

function countRuleHits(findings: Finding[]): Map<string, number> {
  const hits = new Map<string, number>();
  for (const { candidate, dismissedBy } of findings) {
    const id = dismissedBy?.id ?? candidate.ruleId;
    if (id) hits.set(id, (hits.get(id) ?? 0) + 1);
  }
  return hits;
}

