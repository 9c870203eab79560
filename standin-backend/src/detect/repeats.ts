import type { Candidate } from './candidate.ts';

// A value the run has found is found wherever else the text holds it: a name the finders knew only
// from "Ms Siobhan O'Reilly" is the same name in "Siobhan O'Reilly called again". The further
// occurrences are matched as a person writes them again: any blank for a blank, either apostrophe.

const WORD = /[\p{L}\p{N}]+/gu;
const WORD_CHAR = /[\p{L}\p{N}_]/u;

interface Repeated {
  found: Candidate;
  /** Characters of the value before its first word, matched as written. */
  lead: number;
  /** The whole value, sticky, with its blanks and apostrophes as classes and word edges kept. */
  pattern: RegExp;
}

/** The value's key: blank runs as one space, typographic apostrophes as straight ones. */
function canonical(value: string): string {
  return value.replace(/\s+/gu, ' ').replace(/’/g, "'");
}

function patternOf(value: string): RegExp {
  const body = value
    .replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
    .replace(/ /g, '\\s+')
    .replace(/'/g, "['’]");
  const before = WORD_CHAR.test(value[0]!) ? '(?<![\\p{L}\\p{N}_])' : '';
  const after = WORD_CHAR.test(value.at(-1)!) ? '(?![\\p{L}\\p{N}_])' : '';
  return new RegExp(`${before}${body}${after}`, 'uy');
}

/**
 * Candidates for every occurrence in `text` of the values of `found` (offsets in `text`), each with
 * the type, label and confidence of the first finding of its value. The occurrences already found
 * are among them; the caller's span set keeps one finding per place.
 */
export function repeatsOf(found: readonly Candidate[], text: string): Candidate[] {
  // Values by their first word, so that one pass over the text's words finds them all.
  const byFirstWord = new Map<string, Repeated[]>();
  const seen = new Set<string>();
  for (const candidate of found) {
    const value = canonical(text.slice(candidate.start, candidate.end)).trim();
    if (seen.has(value)) continue;
    seen.add(value);
    WORD.lastIndex = 0;
    const first = WORD.exec(value);
    if (!first) continue;
    const entry = { found: candidate, lead: first.index, pattern: patternOf(value) };
    const list = byFirstWord.get(first[0]);
    if (list) list.push(entry);
    else byFirstWord.set(first[0], [entry]);
  }
  const repeats: Candidate[] = [];
  if (byFirstWord.size === 0) return repeats;
  for (const word of text.matchAll(WORD)) {
    for (const { found: like, lead, pattern } of byFirstWord.get(word[0]) ?? []) {
      const start = word.index - lead;
      if (start < 0) continue;
      pattern.lastIndex = start;
      const match = pattern.exec(text);
      if (!match) continue;
      const { start: _start, end: _end, ...kind } = like;
      repeats.push({ ...kind, start, end: start + match[0].length });
    }
  }
  return repeats;
}
