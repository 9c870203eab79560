import type { Candidate } from './candidate.ts';

// A value the run has found is found wherever else the text holds it: a name the finders knew only
// from "Ms Siobhan O'Reilly" is the same name in "Siobhan O'Reilly called again". The further
// occurrences are matched as a person writes them again: any blank for a blank, either apostrophe.
//
// Values are looked up word by word in a tree of their words and what stands between them, so that
// one pass over the text's words finds them all, however many values share their first words (a
// list of ten thousand numbers of one area code).

const WORD = /[\p{L}\p{N}]+/gu;
const WORD_CHAR = /[\p{L}\p{N}_]/u;
const BLANK = /\s/u;
const CELL_BREAK = /[\t\r\n]/;

/** Blank runs as one space, typographic apostrophes as straight ones. */
function canonical(text: string): string {
  // Most of what stands between two words is a single character.
  if (text.length === 1) return text === '’' ? "'" : BLANK.test(text) ? ' ' : text;
  return text.replace(/\s+/gu, ' ').replace(/’/g, "'");
}

interface Ending {
  found: Candidate;
  /** What the value has before its first word and after its last one ("+" of "+49 30 …"). */
  lead: string;
  trail: string;
}

// A tree of ten thousand values has as many nodes, most of them leaves: their parts are made on first use.
interface Node {
  /** By what stands before the next word and the word itself. */
  next: Map<string, Node> | null;
  ends: Ending[] | null;
}

const newNode = (): Node => ({ next: null, ends: null });
const step = (between: string, word: string) => `${between}\u0000${word}`;


/** The tree of the found values; the first finding of each value gives its type, label and confidence. */
function treeOf(found: readonly Candidate[], text: string): Node {
  const root = newNode();
  const seen = new Set<string>();
  for (const candidate of found) {
    const value = canonical(text.slice(candidate.start, candidate.end)).trim();
    if (seen.has(value)) continue;
    seen.add(value);
    const words = Array.from(value.matchAll(WORD));
    if (words.length === 0) continue;
    let node = root;
    words.forEach((word, i) => {
      const key = i === 0 ? word[0] : step(value.slice(words[i - 1]!.index + words[i - 1]![0].length, word.index), word[0]);
      node.next ??= new Map();
      let child = node.next.get(key);
      if (!child) node.next.set(key, (child = newNode()));
      node = child;
    });
    const last = words.at(-1)!;
    (node.ends ??= []).push({ found: candidate, lead: value.slice(0, words[0]!.index), trail: value.slice(last.index + last[0].length) });
  }
  return root;
}

const isWordChar = (char: string | undefined) => char !== undefined && WORD_CHAR.test(char);

/**
 * Candidates for every occurrence in `text` of the values of `found` (offsets in `text`), each with
 * the type, label and confidence of the first finding of its value. The occurrences already found
 * are among them; the caller's span set keeps one finding per place.
 */
export function repeatsOf(found: readonly Candidate[], text: string, table = false): Candidate[] {
  const repeats: Candidate[] = [];
  if (found.length === 0) return repeats;
  const root = treeOf(found, text);
  // Where a value was found already, nothing needs to be made of it again.
  const foundAt = new Map(found.map((c) => [c.start, c.end]));
  // The text's words as offsets: a megabyte has some 150,000 of them.
  const starts: number[] = [];
  const ends: number[] = [];
  for (const word of text.matchAll(WORD)) {
    starts.push(word.index);
    ends.push(word.index + word[0].length);
  }
  const wordAt = (i: number) => text.slice(starts[i], ends[i]);
  for (let first = 0; first < starts.length; first++) {
    let node = root.next?.get(wordAt(first));
    for (let last = first; node; ) {
      const start = starts[first]!;
      const end = ends[last]!;
      for (const { found: like, lead, trail } of node.ends ?? []) {
        const from = start - lead.length;
        const to = end + trail.length;
        if (foundAt.get(from) === to) continue;
        if (from < 0 || canonical(text.slice(from, start)) !== lead || canonical(text.slice(end, to)) !== trail) continue;
        // A value that begins or ends with a word is not a piece of a longer one.
        if ((lead === '' && isWordChar(text[from - 1])) || (trail === '' && isWordChar(text[to]))) continue;
        const { start: _start, end: _end, ...kind } = like;
        for (const [start, end] of table ? cellPieces(text, from, to) : [[from, to] as const]) repeats.push({ ...kind, start, end });
      }
      if (!node.next || ++last >= starts.length) break;
      node = node.next.get(step(canonical(text.slice(end, starts[last])), wordAt(last)));
    }
  }
  return repeats;
}

/**
 * A value written across cells of a table (first name and surname side by side, or rows one below
 * the other) is found cell by cell: one placeholder over both would take a cell or a row out of the
 * table, and each piece is still the value's.
 */
function cellPieces(text: string, from: number, to: number): Array<readonly [number, number]> {
  const value = text.slice(from, to);
  if (!CELL_BREAK.test(value)) return [[from, to]];
  const pieces: Array<readonly [number, number]> = [];
  for (const piece of value.matchAll(/[^\t\r\n]+/g)) {
    const lead = piece[0].length - piece[0].trimStart().length;
    const kept = piece[0].trim();
    if (kept !== '') pieces.push([from + piece.index + lead, from + piece.index + lead + kept.length]);
  }
  return pieces;
}
