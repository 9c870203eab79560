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

export function findMatches(text: string, query: string, { caseSensitive, wholeWord }: FindOptions): TextMatch[] {
  if (query === "") return [];
  let pattern: RegExp;
  let at: RegExp;
  try {
    const source = query.replace(SPECIAL, "\\$&");
    pattern = new RegExp(source, caseSensitive ? "gu" : "giu");
    at = new RegExp(source, caseSensitive ? "yu" : "yiu");
  } catch {
    return [];
  }
  // A one-letter query finds a match every few characters of a megabyte: a match object for each
  // costs WebKit over 100 ms, so the search only moves `lastIndex` and reads the end from it. The
  // start is where a match as long as the query ends there, checked in place; a case-folded match
  // of another length is asked for its own place.
  const matches: TextMatch[] = [];
  for (let from = 0; pattern.test(text); from = pattern.lastIndex) {
    const end = pattern.lastIndex;
    let start = end - query.length;
    at.lastIndex = start;
    if (start < from || !at.test(text) || at.lastIndex !== end) {
      pattern.lastIndex = from;
      const found = pattern.exec(text)!;
      start = found.index;
    }
    if (end === start) continue;
    if (wholeWord && (isWordUnit(text, start - 1) || isWordUnit(text, end))) continue;
    matches.push({ start, end });
  }
  return matches;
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
