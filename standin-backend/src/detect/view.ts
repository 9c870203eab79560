// What the finders read: the document text composed (NFC) and without invisible characters, so
// that "Mu\u0308ller" pasted from a macOS app or an IBAN with a zero-width space typed into it is
// read as one word or one number. Findings are made on this view and mapped back, so that a
// finding always covers the whole written value, marks and invisible characters included.

// Format characters (zero-width spaces and joiners, soft hyphens, byte-order marks, direction marks).
const INVISIBLE = /\p{Cf}/u;
const MARK = /\p{M}/u;
const MARKS = /\p{M}/gu;
const HAS_SPECIAL = /[\p{Cf}\p{M}]/u;

// Most marks are the combining diacritics of U+0300..U+036F, and below them only the soft hyphen is
// special; the character classes are asked only beyond that.
function isMark(code: number): boolean {
  if (code < 0x300) return false;
  return code <= 0x36f || MARK.test(String.fromCodePoint(code));
}

function isInvisible(code: number): boolean {
  if (code < 0x300) return code === 0xad;
  return INVISIBLE.test(String.fromCodePoint(code));
}

// A written character that reads differently in the view is kept as four numbers: its units from
// `view` on (`length` of them, none for invisible characters) stand for the original's [from, to).
// Between two of them the view and the original run in step.
const VIEW = 0;
const LENGTH = 1;
const FROM = 2;
const TO = 3;
const FIELDS = 4;

export class TextView {
  private constructor(
    readonly text: string,
    private readonly rewritten: readonly number[],
  ) {}

  static of(original: string): TextView {
    if (!HAS_SPECIAL.test(original)) return new TextView(original, []);
    const pieces: string[] = [];
    const rewritten: number[] = [];
    // The same few accented letters come back again and again.
    const composedOf = new Map<string, string>();
    let size = 0;
    let copied = 0;
    for (let at = nextSpecial(original, 0); at >= 0; at = nextSpecial(original, copied)) {
      // A mark belongs to the character before it, which is taken out of the plain run.
      const start = isMark(original.codePointAt(at)!) && at > copied ? previousCharacter(original, at, copied) : at;
      pieces.push(original.slice(copied, start));
      size += start - copied;
      // The character with its marks; invisible characters among them are skipped.
      let written = original.slice(start, at);
      let end = at;
      for (let code = original.codePointAt(end); code !== undefined; code = original.codePointAt(end)) {
        const units = code > 0xffff ? 2 : 1;
        if (isMark(code)) written += original.slice(end, end + units);
        else if (!isInvisible(code)) break;
        end += units;
      }
      // Marks that do not compose, and marks without a character before them, are left out of the view.
      let composed = composedOf.get(written);
      if (composed === undefined) {
        composed = written.normalize('NFC').replace(MARKS, '');
        composedOf.set(written, composed);
      }
      pieces.push(composed);
      rewritten.push(size, composed.length, start, end);
      size += composed.length;
      copied = end;
    }
    pieces.push(original.slice(copied));
    return new TextView(pieces.join(''), rewritten);
  }

  /** The original span of the view span [start, end); a span inside one written character grows to all of it. */
  original(start: number, end: number): [number, number] {
    return [this.written(start)[0], this.written(end - 1)[1]];
  }

  /** Where the written character of view unit `at` starts and ends in the original. */
  private written(at: number): [number, number] {
    const r = this.rewritten;
    let low = 0;
    let high = r.length / FIELDS;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (r[mid * FIELDS + VIEW]! <= at) low = mid + 1;
      else high = mid;
    }
    if (low === 0) return [at, at + 1];
    const before = (low - 1) * FIELDS;
    const viewEnd = r[before + VIEW]! + r[before + LENGTH]!;
    if (at < viewEnd) return [r[before + FROM]!, r[before + TO]!];
    const original = r[before + TO]! + at - viewEnd;
    return [original, original + 1];
  }
}

/** The index of the next mark or invisible character from `from` on, or -1. */
function nextSpecial(text: string, from: number): number {
  for (let i = from; i < text.length; i++) {
    const code = text.codePointAt(i)!;
    if (isMark(code) || isInvisible(code)) return i;
    if (code > 0xffff) i++;
  }
  return -1;
}

function previousCharacter(text: string, at: number, floor: number): number {
  const low = text.charCodeAt(at - 1);
  return low >= 0xdc00 && low <= 0xdfff && at - 2 >= floor ? at - 2 : at - 1;
}
