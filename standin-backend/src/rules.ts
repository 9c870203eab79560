import type { RE2JS } from 're2js';
import type { DetectionRule } from '../../frontend/src/lib/api/types.ts';
import { re2Spans } from './detect/rule-match.ts';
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

/**
 * Checks a rule in the order a user would fix it; gives the first problem or the rule to store. A
 * pattern is checked only for its length here: compiling it is left to a rule thread
 * (patternProblem), so that checking many never holds the service.
 */
export function checkRule(input: RuleInput): { ok: true; rule: RuleDraft } | { ok: false; problem: RuleProblem } {
  const ruleType = input.rule_type ?? 'term';
  if (ruleType !== 'term' && ruleType !== 'regex') return { ok: false, problem: 'bad_rule_type' };
  const kind = input.kind ?? 'never_flag';
  if (kind !== 'never_flag' && kind !== 'always_flag') return { ok: false, problem: 'bad_kind' };
  const term = typeof input.term === 'string' ? input.term.trim() : '';
  const termProblem = ruleType === 'regex' ? patternLengthProblem(term) : plainTermProblem(term);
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

function patternLengthProblem(pattern: string): RuleProblem | null {
  if (pattern === '') return 'empty_term';
  if (pattern.length > PATTERN_MAX) return 'pattern_too_long';
  return null;
}

/**
 * Whether a compiled pattern can be a rule: one that can match empty text would flag nothing real
 * and match at every position.
 */
export function compiledPatternProblem(pattern: RE2JS): RuleProblem | null {
  const matchesEmpty = ['', 'a', '1', ' ', 'Ab 12'].some((probe) => [...re2Spans(probe, pattern)].some(([start, end]) => start === end));
  return matchesEmpty ? 'pattern_matches_empty' : null;
}

/** The case-insensitive identity of a term, for duplicates and opposite-list conflicts. */
export function termKey(rule: Pick<DetectionRule, 'term' | 'rule_type'>): string {
  return `${rule.rule_type}\u0000${rule.term.toLocaleLowerCase()}`;
}
