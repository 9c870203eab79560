import { RE2JS } from 're2js';
import type { DetectionRule } from '../../../frontend/src/lib/api/types.ts';

// How the user's rules meet a text. Everything here runs in the rule worker (rule-worker.ts), on the
// composed view of the document (view.ts), so a rule's term is composed the same way first.

export interface CompiledRule {
  rule: DetectionRule;
  /** Where the rule matches in a text, as [start, end) offsets; empty matches are left out. */
  find(text: string): Iterable<[number, number]>;
  /** Whether a finding's whole text is what the rule names. */
  names(text: string): boolean;
}

// User patterns run on RE2's engine, whose time grows linearly with the text whatever the pattern,
// so no pattern can stall a detection run by backtracking. Plain terms are escaped literals.
export function compileRule(rule: DetectionRule): CompiledRule {
  const term = rule.term.normalize('NFC');
  if (rule.rule_type === 'regex') {
    const pattern = RE2JS.compile(term, rule.case_sensitive ? 0 : RE2JS.CASE_INSENSITIVE);
    return { rule, find: (text) => nonEmpty(re2Spans(text, pattern)), names: (text) => pattern.testExact(text) };
  }
  const escaped = term.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  // A pattern rule defines its own boundaries; whole-word applies to plain terms only.
  const source = rule.whole_word ? `(?<![\\p{L}\\p{N}_])${escaped}(?![\\p{L}\\p{N}_])` : escaped;
  const matcher = new RegExp(source, rule.case_sensitive ? 'gu' : 'giu');
  const key = comparable(term, rule.case_sensitive);
  return {
    rule,
    find: (text) => nonEmpty(Array.from(text.matchAll(matcher), (m): [number, number] => [m.index, m.index + m[0].length])),
    names: (text) => comparable(text, rule.case_sensitive) === key,
  };
}

/** A term and a finding's text compare with their blanks collapsed, and without letter case unless the rule asks for it. */
function comparable(text: string, caseSensitive: boolean): string {
  const spaced = text.replace(/\s+/gu, ' ').trim();
  return caseSensitive ? spaced : spaced.toLocaleLowerCase();
}

/**
 * Whether a never-flag rule dismisses a finding of this text and type: only when the finding is the
 * term itself. A finding that merely contains the term ("10115 Berlin" for "Berlin") holds more than
 * the user allowed and stays.
 */
export function dismisses({ rule, names }: CompiledRule, text: string, type: string): boolean {
  return (rule.pii_type === null || rule.pii_type === type) && names(text);
}

export function* re2Spans(text: string, pattern: RE2JS): Generator<[number, number]> {
  const matcher = pattern.matcher(text);
  while (matcher.find()) yield [matcher.start(), matcher.end()];
}

function* nonEmpty(found: Iterable<[number, number]>): Generator<[number, number]> {
  for (const span of found) if (span[0] !== span[1]) yield span;
}
