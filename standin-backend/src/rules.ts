import { RE2JS } from 're2js';
import type { DetectionRule, RuleKind } from '../../frontend/src/lib/api/types.ts';
import type { Candidate } from './detect/candidate.ts';
import { isPiiType, labelProblem, normaliseLabel } from './pii.ts';

export const MAX_RULES = 500;
const TERM_MIN = 2;
const TERM_MAX = 200;
const PATTERN_MAX = 500;

/** The rule fields a user supplies, before they are checked. */
export interface RuleInput {
  term: unknown;
  kind: unknown;
  rule_type: unknown;
  pii_type: unknown;
  label: unknown;
  case_sensitive: unknown;
  whole_word: unknown;
  enabled: unknown;
}

export type RuleDraft = Pick<DetectionRule, 'term' | 'kind' | 'rule_type' | 'pii_type' | 'label' | 'case_sensitive' | 'whole_word' | 'enabled'>;

export type RuleProblem =
  | 'empty_term'
  | 'term_too_short'
  | 'term_too_long'
  | 'bad_kind'
  | 'bad_pii_type'
  | 'pii_type_required'
  | 'bad_bool'
  | 'bad_rule_type'
  | 'bad_pattern'
  | 'pattern_too_long'
  | 'pattern_matches_empty'
  | 'bad_label'
  | 'label_reserved'
  | 'label_requires_always_flag'
  | 'label_conflicts_pii_type';

/** Checks a rule in the order a user would fix it; gives the first problem or the rule to store. */
export function checkRule(input: RuleInput): { ok: true; rule: RuleDraft } | { ok: false; problem: RuleProblem } {
  const ruleType = input.rule_type ?? 'term';
  if (ruleType !== 'term' && ruleType !== 'regex') return { ok: false, problem: 'bad_rule_type' };
  const kind = input.kind ?? 'never_flag';
  if (kind !== 'never_flag' && kind !== 'always_flag') return { ok: false, problem: 'bad_kind' };
  const term = typeof input.term === 'string' ? input.term.trim() : '';
  const termProblem = ruleType === 'regex' ? patternProblem(term) : plainTermProblem(term);
  if (termProblem) return { ok: false, problem: termProblem };
  const flags = [input.case_sensitive ?? false, input.whole_word ?? true, input.enabled ?? true];
  if (!flags.every((f) => typeof f === 'boolean')) return { ok: false, problem: 'bad_bool' };
  const piiType = input.pii_type === '' ? null : (input.pii_type ?? null);
  if (piiType !== null && !isPiiType(piiType)) return { ok: false, problem: 'bad_pii_type' };
  const label = typeof input.label === 'string' && input.label.trim() !== '' ? normaliseLabel(input.label) : null;
  if (input.label !== null && input.label !== undefined && typeof input.label !== 'string') return { ok: false, problem: 'bad_label' };
  if (label !== null) {
    const problem = labelProblem(label);
    if (problem) return { ok: false, problem };
    if (kind !== 'always_flag') return { ok: false, problem: 'label_requires_always_flag' };
    if (piiType !== null) return { ok: false, problem: 'label_conflicts_pii_type' };
  } else if (kind === 'always_flag' && piiType === null) {
    return { ok: false, problem: 'pii_type_required' };
  }
  const [caseSensitive, wholeWord, enabled] = flags as boolean[];
  return {
    ok: true,
    rule: { term, kind, rule_type: ruleType, pii_type: piiType, label, case_sensitive: caseSensitive!, whole_word: wholeWord!, enabled: enabled! },
  };
}

function plainTermProblem(term: string): RuleProblem | null {
  if (term === '') return 'empty_term';
  if (term.length < TERM_MIN) return 'term_too_short';
  if (term.length > TERM_MAX) return 'term_too_long';
  return null;
}

function patternProblem(pattern: string): RuleProblem | null {
  if (pattern === '') return 'empty_term';
  if (pattern.length > PATTERN_MAX) return 'pattern_too_long';
  let compiled: RE2JS;
  try {
    compiled = RE2JS.compile(pattern);
  } catch {
    return 'bad_pattern';
  }
  return matchesEmpty(compiled) ? 'pattern_matches_empty' : null;
}

// A pattern that can match empty text would flag nothing real and match at every position.
function matchesEmpty(pattern: RE2JS): boolean {
  return ['', 'a', '1', ' ', 'Ab 12'].some((probe) => [...spans(probe, pattern)].some(([start, end]) => start === end));
}

/** The case-insensitive identity of a term, for duplicates and opposite-list conflicts. */
export function termKey(rule: Pick<DetectionRule, 'term' | 'rule_type'>): string {
  return `${rule.rule_type}\u0000${rule.term.toLocaleLowerCase()}`;
}

/** Where a rule matches in a text, as [start, end) offsets; empty matches are left out. */
export type RuleMatcher = (text: string) => Iterable<[number, number]>;

// User patterns run on RE2's engine, whose time grows linearly with the text whatever the pattern,
// so no pattern can stall a detection run by backtracking. Plain terms are escaped literals.
function ruleMatcher(rule: DetectionRule): RuleMatcher {
  if (rule.rule_type === 'regex') {
    const pattern = RE2JS.compile(rule.term, rule.case_sensitive ? 0 : RE2JS.CASE_INSENSITIVE);
    return (text) => nonEmpty(spans(text, pattern));
  }
  const escaped = rule.term.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  // A pattern rule defines its own boundaries; whole-word applies to plain terms only.
  const source = rule.whole_word ? `(?<![\\p{L}\\p{N}_])${escaped}(?![\\p{L}\\p{N}_])` : escaped;
  const matcher = new RegExp(source, rule.case_sensitive ? 'gu' : 'giu');
  return (text) => nonEmpty(Array.from(text.matchAll(matcher), (m): [number, number] => [m.index!, m.index! + m[0].length]));
}

function* spans(text: string, pattern: RE2JS): Generator<[number, number]> {
  const matcher = pattern.matcher(text);
  while (matcher.find()) yield [matcher.start(), matcher.end()];
}

function* nonEmpty(found: Iterable<[number, number]>): Generator<[number, number]> {
  for (const span of found) if (span[0] !== span[1]) yield span;
}

/** Every occurrence of an always-flag rule as a finding of its type or custom label. */
export function alwaysFlagCandidates({ rule, matches }: CompiledRule, text: string): Candidate[] {
  return Array.from(matches(text), ([start, end]) => ({
    start,
    end,
    type: rule.label ? 'OTHER' : (rule.pii_type as Candidate['type']),
    confidence: 0.99,
    source: 'rule' as const,
    ruleId: rule.id,
    ...(rule.label ? { customLabel: rule.label } : {}),
  }));
}

/** The never-flag rule that dismisses a finding of this text and type, if any. */
export function dismissingRule(rules: readonly CompiledRule[], text: string, type: string): DetectionRule | null {
  for (const { rule, matches } of rules) {
    if (rule.pii_type !== null && rule.pii_type !== type) continue;
    if (matches(text)[Symbol.iterator]().next().done === false) return rule;
  }
  return null;
}

export interface CompiledRule {
  rule: DetectionRule;
  matches: RuleMatcher;
}

export function compileRules(rules: Iterable<DetectionRule>, kind: RuleKind): CompiledRule[] {
  return [...rules].filter((r) => r.enabled && r.kind === kind).map((rule) => ({ rule, matches: ruleMatcher(rule) }));
}
