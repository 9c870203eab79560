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
  let compiled: RegExp;
  try {
    compiled = new RegExp(pattern, 'g');
  } catch {
    return 'bad_pattern';
  }
  return matchesEmpty(compiled) ? 'pattern_matches_empty' : null;
}

// A pattern that can match empty text would flag nothing real and loop on every position.
function matchesEmpty(pattern: RegExp): boolean {
  return ['', 'a', '1', ' ', 'Ab 12'].some((probe) => [...probe.matchAll(pattern)].some((m) => m[0] === ''));
}

/** The case-insensitive identity of a term, for duplicates and opposite-list conflicts. */
export function termKey(rule: Pick<DetectionRule, 'term' | 'rule_type'>): string {
  return `${rule.rule_type}\u0000${rule.term.toLocaleLowerCase()}`;
}

function ruleMatcher(rule: DetectionRule): RegExp {
  const flags = rule.case_sensitive ? 'gu' : 'giu';
  if (rule.rule_type === 'regex') return new RegExp(rule.term, rule.case_sensitive ? 'g' : 'gi');
  const escaped = rule.term.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  // A pattern rule defines its own boundaries; whole-word applies to plain terms only.
  return new RegExp(rule.whole_word ? `(?<![\\p{L}\\p{N}_])${escaped}(?![\\p{L}\\p{N}_])` : escaped, flags);
}

export function* nonEmptyMatches(text: string, matcher: RegExp): Generator<RegExpMatchArray> {
  for (const match of text.matchAll(matcher)) if (match[0] !== '') yield match;
}

/** Every occurrence of an always-flag rule as a finding of its type or custom label. */
export function alwaysFlagCandidates(rule: DetectionRule, text: string): Candidate[] {
  const found: Candidate[] = [];
  for (const match of nonEmptyMatches(text, ruleMatcher(rule))) {
    const start = match.index!;
    found.push({
      start,
      end: start + match[0].length,
      type: rule.label ? 'OTHER' : (rule.pii_type as Candidate['type']),
      confidence: 0.99,
      source: 'rule',
      ruleId: rule.id,
      ...(rule.label ? { customLabel: rule.label } : {}),
    });
  }
  return found;
}

/** The never-flag rule that dismisses a finding of this text and type, if any. */
export function dismissingRule(rules: readonly CompiledRule[], text: string, type: string): DetectionRule | null {
  for (const { rule, matcher } of rules) {
    if (rule.pii_type !== null && rule.pii_type !== type) continue;
    matcher.lastIndex = 0;
    if (nonEmptyMatches(text, matcher).next().done === false) return rule;
  }
  return null;
}

export interface CompiledRule {
  rule: DetectionRule;
  matcher: RegExp;
}

export function compileRules(rules: Iterable<DetectionRule>, kind: RuleKind): CompiledRule[] {
  return [...rules].filter((r) => r.enabled && r.kind === kind).map((rule) => ({ rule, matcher: ruleMatcher(rule) }));
}
