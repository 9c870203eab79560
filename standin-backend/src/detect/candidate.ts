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

// A slice's finders read this far before and after it, so that what a value's edges look at is
// there; a match that reaches near the end of what was read is matched again on the whole text.
const LEAD = 64;
const TAIL = 4096;
const SLACK = 256;

interface FinderScan {
  finder: Finder;
  pattern: RegExp;
  sticky: RegExp;
  /** Where the next slice's search goes on: after the last value taken, or at a match already found ahead. */
  resume: number;
}

/**
 * Runs finders over a text slice by slice, as a single pass over the whole text would: a value that
 * crosses a slice's end is found whole by the slice it starts in, and a slice goes on where the
 * search of the one before stopped. A match that `accept` turns down is tried again one character
 * later instead of being skipped whole: "reference: Case No. 2024-CV-01234" first matches as
 * "reference: Case", and the case number inside it must still get its turn.
 */
export class Scanner {
  private readonly scans: FinderScan[];

  constructor(
    finders: readonly Finder[],
    language: Language,
    private readonly text: string,
    private readonly source: string,
  ) {
    this.scans = finders
      .filter((finder) => appliesTo(finder, language))
      .map((finder) => {
        const flags = finder.pattern.flags.replace('g', '');
        return { finder, pattern: new RegExp(finder.pattern.source, `${flags}g`), sticky: new RegExp(finder.pattern.source, `${flags}y`), resume: 0 };
      });
  }

  /** The candidates whose match starts in [from, to). */
  scan(from: number, to: number): Candidate[] {
    const base = Math.max(0, from - LEAD);
    const readTo = Math.min(this.text.length, to + TAIL);
    const window = this.text.slice(base, readTo);
    const found: Candidate[] = [];
    for (const scan of this.scans) {
      let cursor = Math.max(from, scan.resume);
      for (;;) {
        scan.pattern.lastIndex = cursor - base;
        const inWindow = scan.pattern.exec(window);
        if (inWindow === null || base + inWindow.index >= to) {
          scan.resume = inWindow === null ? Math.max(to, cursor) : base + inWindow.index;
          break;
        }
        const at = base + inWindow.index;
        const nearEnd = readTo < this.text.length && reach(inWindow) > window.length - SLACK;
        const [match, offset] = nearEnd ? [this.matchAt(scan, at), 0] : [inWindow, base];
        const candidate = match && this.candidateOf(scan.finder, match, offset);
        if (candidate) found.push(candidate);
        cursor = !candidate || match![0].length === 0 ? nextIndex(this.text, at) : at + match![0].length;
      }
    }
    return found;
  }

  private matchAt(scan: FinderScan, at: number): RegExpExecArray | null {
    scan.sticky.lastIndex = at;
    return scan.sticky.exec(this.text);
  }

  private candidateOf(finder: Finder, match: RegExpExecArray, offset: number): Candidate | null {
    const span = spanOf(match, finder.group ?? 0);
    if (!span) return null;
    const verdict = finder.accept ? finder.accept(match.input.slice(span[0], span[1])) : true;
    const end = typeof verdict === 'number' ? span[0] + verdict : span[1];
    if (verdict === false || end <= span[0]) return null;
    return { start: offset + span[0], end: offset + end, type: finder.type, confidence: finder.confidence, source: this.source };
  }
}

/** How far a match and its value reach into the text. */
function reach(match: RegExpExecArray): number {
  const indices = (match as RegExpExecArray & { indices?: Array<[number, number] | undefined> }).indices ?? [];
  return Math.max(match.index + match[0].length, ...indices.map((span) => span?.[1] ?? 0));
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
