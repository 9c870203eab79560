import type { PiiCode } from '../pii.ts';

export type Language = 'de' | 'en' | 'both';

/** A finding before it is stored: a span of the document text and what it is. */
export interface Candidate {
  start: number;
  end: number;
  type: PiiCode;
  confidence: number;
  source: string;
  ruleId?: string;
  customLabel?: string;
}

/**
 * One regular-expression finder. The value is capture group `group` (or the whole match); `accept`
 * may reject a match or move its end (for example to drop trailing punctuation).
 */
export interface Finder {
  type: PiiCode;
  confidence: number;
  language: 'de' | 'en' | 'any';
  pattern: RegExp;
  group?: number;
  accept?: (value: string) => boolean | number;
}

function appliesTo(finder: Finder, language: Language): boolean {
  return finder.language === 'any' || language === 'both' || finder.language === language;
}

/**
 * Runs the finders over one stretch of text starting at `offset` in the document. A match that
 * `accept` turns down is tried again one character later instead of being skipped whole: "reference:
 * Case No. 2024-CV-01234" first matches as "reference: Case", and the case number inside it must
 * still get its turn.
 */
export function runFinders(finders: readonly Finder[], text: string, offset: number, source: string, language: Language): Candidate[] {
  const found: Candidate[] = [];
  for (const finder of finders) {
    if (!appliesTo(finder, language)) continue;
    const pattern = new RegExp(finder.pattern.source, finder.pattern.flags.includes('g') ? finder.pattern.flags : `${finder.pattern.flags}g`);
    for (let match = pattern.exec(text); match !== null; match = pattern.exec(text)) {
      const span = spanOf(match, finder.group ?? 0);
      const verdict = span && finder.accept ? finder.accept(text.slice(span[0], span[1])) : true;
      const end = span && typeof verdict === 'number' ? span[0] + verdict : span?.[1];
      const accepted = span !== null && verdict !== false && end! > span[0];
      if (accepted) found.push({ start: offset + span[0], end: offset + end!, type: finder.type, confidence: finder.confidence, source });
      if (!accepted || match[0].length === 0) pattern.lastIndex = nextIndex(text, match.index);
    }
  }
  return found;
}

/** The index after the character at `index`, a surrogate pair counted as one character. */
function nextIndex(text: string, index: number): number {
  return index + ((text.codePointAt(index) ?? 0) > 0xffff ? 2 : 1);
}

function spanOf(match: RegExpMatchArray, group: number): [number, number] | null {
  const indices = (match as RegExpMatchArray & { indices?: Array<[number, number] | undefined> }).indices;
  const span = indices?.[group];
  if (span) return [span[0], span[1]];
  if (group === 0 && match.index !== undefined) return [match.index, match.index + match[0].length];
  return null;
}
