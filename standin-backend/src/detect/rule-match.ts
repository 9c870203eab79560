import { RE2JS } from 're2js';
import type { DetectionRule } from '../../../frontend/src/lib/api/types.ts';

// How the user's rules meet a text. Everything here runs in the rule worker (rule-worker.ts), on the
// composed view of the document (view.ts), so a rule's term is composed the same way first.

export interface CompiledRule {
  rule: DetectionRule;
  /** Where the rule matches in a text, as [start, end) offsets; empty matches are left out. */
  find(text: string): Iterable<[number, number]>;
}

// User patterns run on RE2's engine, whose time grows linearly with the text whatever the pattern,
// so no pattern can stall a detection run by backtracking. Plain terms are literals.
export function compileRule(rule: DetectionRule): CompiledRule {
  // The view holds no invisible characters, so a term copied with a soft hyphen or a zero-width
  // space in it is matched as it reads.
  const term = rule.term.normalize('NFC').replace(/\p{Cf}/gu, '');
  if (rule.rule_type === 'regex') return { rule, find: patternFinder(rulePattern(rule)) };
  const literal = termPattern(term);
  // A pattern rule defines its own boundaries; whole-word applies to plain terms only.
  const source = rule.whole_word ? `(?<![\\p{L}\\p{N}_])${literal}(?![\\p{L}\\p{N}_])` : literal;
  const matcher = new RegExp(source, rule.case_sensitive ? 'gu' : 'giu');
  return { rule, find: (text) => nonEmpty(Array.from(text.matchAll(matcher), (m): [number, number] => [m.index, m.index + m[0].length])) };
}

/**
 * A plain term as a person writes it in a document: a blank of the term is any run of white space
 * (a line break, CRLF, a tab, two spaces, a no-break space), and an apostrophe either the straight or
 * the typographic one.
 */
function termPattern(term: string): string {
  return term
    .split(/\s+/u)
    .map((word) => word.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/['’]/g, "['’]"))
    .join('\\s+');
}

/** A pattern rule's pattern, compiled as its runs use it; throws when it does not compile. */
export function rulePattern(rule: Pick<DetectionRule, 'term' | 'case_sensitive'>): RE2JS {
  return RE2JS.compile(rule.term.normalize('NFC'), rule.case_sensitive ? 0 : RE2JS.CASE_INSENSITIVE);
}

export function patternFinder(pattern: RE2JS): CompiledRule['find'] {
  return (text) => nonEmpty(re2Spans(text, pattern));
}

export function* re2Spans(text: string, pattern: RE2JS): Generator<[number, number]> {
  const matcher = pattern.matcher(text);
  while (matcher.find()) yield [matcher.start(), matcher.end()];
}

function* nonEmpty(found: Iterable<[number, number]>): Generator<[number, number]> {
  for (const span of found) if (span[0] !== span[1]) yield span;
}
