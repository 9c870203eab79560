// A long text is drawn in blocks, and a block's cost is its characters as much as its lines: a
// document of records without line breaks is one line of half a megabyte, and as one block it is
// laid out whole on every change near it. So a line is cut too, where it runs past a block's
// budget. The cuts fall where the text can wrap anyway (after a blank), never inside a character
// (a surrogate pair, a base and its combining marks, a joined emoji) and never inside a span the
// view draws as one piece (a placeholder). A block's offsets stay those of the text.

/** The characters a block of text holds at most, unless a single cut-free stretch is longer. */
export const BLOCK_CHARS = 4096;

const LINE_FEED = 10;
const CARRIAGE_RETURN = 13;
const ZERO_WIDTH_JOINER = 0x200d;
// What joins the character before it: combining marks, joiners, variation selectors, skin tones, tags.
const JOINS_BEFORE = /^[\p{M}\p{Emoji_Modifier}\u200c\u200d\ufe00-\ufe0f\u{e0020}-\u{e007f}]$/u;
const REGIONAL_INDICATOR = /^\p{Regional_Indicator}$/u;

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

function codePointBefore(text: string, at: number): string {
  const start = isLowSurrogate(text.charCodeAt(at - 1)) && at >= 2 ? at - 2 : at - 1;
  return String.fromCodePoint(text.codePointAt(start) ?? 0);
}

/** Whether the text may be cut before `at` without splitting what is drawn as one character. */
function splitsNothing(text: string, at: number): boolean {
  const code = text.charCodeAt(at);
  if (code === LINE_FEED || isLowSurrogate(code)) return false;
  if (code === CARRIAGE_RETURN && text.charCodeAt(at + 1) === LINE_FEED) return false;
  if (text.charCodeAt(at - 1) === ZERO_WIDTH_JOINER) return false;
  const next = String.fromCodePoint(text.codePointAt(at) ?? 0);
  if (JOINS_BEFORE.test(next)) return false;
  // A flag is two regional indicators; within a row of them every cut is passed over.
  return !(REGIONAL_INDICATOR.test(next) && REGIONAL_INDICATOR.test(codePointBefore(text, at)));
}

/** A blank after which a line can wrap: a space, a tab, a carriage return not before a line feed. */
function isWrapPoint(text: string, at: number): boolean {
  const code = text.charCodeAt(at - 1);
  return code === 32 || code === 9 || (code === CARRIAGE_RETURN && text.charCodeAt(at) !== LINE_FEED);
}

/**
 * The `whole` match that `at` falls inside, or null. Such a match holds no "[" after its first
 * character, so only the last "[" before `at` can start one.
 */
function spanAround(text: string, at: number, whole: RegExp, from: number): { start: number; end: number } | null {
  const start = text.lastIndexOf("[", at - 1);
  if (start < from) return null;
  const sticky = new RegExp(whole.source, "y");
  sticky.lastIndex = start;
  const match = sticky.exec(text);
  return match && start + match[0].length > at ? { start, end: start + match[0].length } : null;
}

export interface CutOptions {
  /** A pattern of spans never cut, such as placeholders: "[", then no other "[". */
  whole?: RegExp;
}

/**
 * Where the piece of `text` from `from` ends when it may hold up to `budget` code units: at `end`
 * when the rest fits, else after the last blank in the budget's second half, else as near the
 * budget as no character or `whole` span is split. Always past `from`.
 */
export function cutPoint(text: string, from: number, end: number, budget: number, { whole }: CutOptions = {}): number {
  if (end - from <= budget) return end;
  const limit = from + budget;
  let at = limit;
  const earliest = from + (budget >> 1);
  while (at > earliest && !(isWrapPoint(text, at) && splitsNothing(text, at))) at -= 1;
  if (at === earliest) {
    at = limit;
    while (at > from + 1 && !splitsNothing(text, at)) at -= 1;
    // A character of a thousand combining marks: cut after it instead.
    if (!splitsNothing(text, at)) for (at = limit; at < end && !splitsNothing(text, at); ) at += 1;
  }
  const span = whole && spanAround(text, at, whole, from);
  if (span) at = span.start > from ? span.start : Math.min(span.end, end);
  return at;
}

/**
 * The text as blocks of up to `lines` whole lines and about `budget` code units, a line longer
 * than the budget cut over several blocks. The blocks joined are the text; an empty text is one
 * empty block.
 */
export function lineBlocks(text: string, lines: number, budget = BLOCK_CHARS, options: CutOptions = {}): string[] {
  const blocks: string[] = [];
  let start = 0;
  while (start < text.length) {
    let end = start;
    for (let line = 0; line < lines && end < text.length; line += 1) {
      const lineFeed = text.indexOf("\n", end);
      const lineEnd = lineFeed < 0 ? text.length : lineFeed + 1;
      if (lineEnd - start <= budget) {
        end = lineEnd;
        continue;
      }
      // The line runs past the budget: the block ends before it, or the line is cut when it starts the block.
      if (end === start) end = cutPoint(text, start, lineEnd, budget, options);
      break;
    }
    blocks.push(text.slice(start, end));
    start = end;
  }
  return blocks.length > 0 ? blocks : [""];
}

/** The index of the last value at or before `value` in ascending `values` (0 before the first). */
export function lastAtOrBefore(values: readonly number[], value: number): number {
  let low = 0;
  let high = values.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (values[middle]! <= value) low = middle;
    else high = middle - 1;
  }
  return low;
}
