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
  try {
    pattern = new RegExp(query.replace(SPECIAL, "\\$&"), caseSensitive ? "gu" : "giu");
  } catch {
    return [];
  }
  const matches: TextMatch[] = [];
  for (const found of text.matchAll(pattern)) {
    const start = found.index;
    const end = start + found[0].length;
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
