// Literal matching of the find bar's query in the document text, with case and whole-word options.
// Offsets are UTF-16 code units, like every other offset of the document.

export interface TextMatch {
  start: number;
  end: number;
}

export interface FindOptions {
  caseSensitive: boolean;
  wholeWord: boolean;
}

const SPECIAL = /[.*+?^${}()|[\]\\]/g;
const WORD_UNIT = /[\p{L}\p{N}_]/u;

function isWordUnit(text: string, index: number): boolean {
  return index >= 0 && index < text.length && WORD_UNIT.test(text[index]!);
}

/**
 * The matches of one query, in text order. A one-letter query finds a match every few characters
 * of a megabyte, over a hundred thousand: an object for each cost WebKit most of 100 ms to make and
 * collect, so the list keeps only where each match ends, in a typed array, and finds a start when it
 * is asked for (the count, the matches near the view and the current one are all a find needs).
 */
export class MatchList {
  readonly length: number;
  readonly #ends: Int32Array;
  #starts: Int32Array | null;
  readonly #startOf: (index: number) => number;

  constructor(ends: Int32Array, starts: Int32Array | null, startOf: (index: number) => number) {
    this.length = ends.length;
    this.#ends = ends;
    this.#starts = starts;
    this.#startOf = startOf;
  }

  end(index: number): number {
    return this.#ends[index]!;
  }

  start(index: number): number {
    if (!this.#starts) this.#starts = new Int32Array(this.length).fill(-1);
    let start = this.#starts[index]!;
    if (start < 0) {
      start = this.#startOf(index);
      this.#starts[index] = start;
    }
    return start;
  }

  at(index: number): TextMatch {
    return { start: this.start(index), end: this.end(index) };
  }
}

export const NO_MATCHES = new MatchList(new Int32Array(0), null, () => 0);

export function findMatches(text: string, query: string, { caseSensitive, wholeWord }: FindOptions): MatchList {
  if (query === "") return NO_MATCHES;
  let pattern: RegExp;
  let at: RegExp;
  try {
    const source = query.replace(SPECIAL, "\\$&");
    pattern = new RegExp(source, caseSensitive ? "gu" : "giu");
    at = new RegExp(source, caseSensitive ? "yu" : "yiu");
  } catch {
    return NO_MATCHES;
  }
  // The search only moves `lastIndex` and reads the end from it. The start is where a match as
  // long as the query ends there, checked in place; a case-folded match of another length is asked
  // for its own place, searching on from the end of the match before.
  const startBetween = (from: number, end: number) => {
    const start = end - query.length;
    at.lastIndex = start;
    if (start >= from && at.test(text) && at.lastIndex === end) return start;
    pattern.lastIndex = from;
    return pattern.exec(text)!.index;
  };
  // Two passes, one to count and one to fill, so the offsets take one array of their own size and
  // nothing is copied. Whole words are judged by their starts, so those are found at once; a kept
  // match's search began at the end of the match before it, kept or not.
  const each = (visit: (end: number, start: number) => void) => {
    pattern.lastIndex = 0;
    for (let from = 0; pattern.test(text); ) {
      const end = pattern.lastIndex;
      if (wholeWord) {
        const start = startBetween(from, end);
        pattern.lastIndex = end;
        if (!isWordUnit(text, start - 1) && !isWordUnit(text, end)) visit(end, start);
      } else {
        visit(end, -1);
      }
      from = end;
    }
  };
  let count = 0;
  each(() => (count += 1));
  const ends = new Int32Array(count);
  const starts = wholeWord ? new Int32Array(count) : null;
  let index = 0;
  each((end, start) => {
    ends[index] = end;
    if (starts) starts[index] = start;
    index += 1;
  });
  return new MatchList(ends, starts, (which) => startBetween(which === 0 ? 0 : ends[which - 1]!, ends[which]!));
}

export function nextIndex(index: number, count: number): number {
  return count === 0 ? 0 : (index + 1) % count;
}

export function previousIndex(index: number, count: number): number {
  return count === 0 ? 0 : (index - 1 + count) % count;
}

/** Ctrl or Cmd with F (Shift allowed), never with Alt. */
export function isFindShortcut(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey">): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && (event.key === "f" || event.key === "F");
}
