// What the finders read: the document text composed (NFC) and without invisible characters, so
// that "Mu\u0308ller" pasted from a macOS app or an IBAN with a zero-width space typed into it is
// read as one word or one number. Findings are made on this view and mapped back, so that a
// finding always covers the whole written value, marks and invisible characters included.

// Format characters (zero-width spaces and joiners, soft hyphens, byte-order marks, direction marks).
const INVISIBLE = /\p{Cf}/u;
const MARK = /\p{M}/u;
const MARKS = /\p{M}/gu;
const SPECIAL = /[\p{Cf}\p{M}]/gu;
const HAS_SPECIAL = /[\p{Cf}\p{M}]/u;

export class TextView {
  /** For each unit of the view, where its written character starts and ends in the original. */
  private constructor(
    readonly text: string,
    private readonly starts: Uint32Array | null,
    private readonly ends: Uint32Array | null,
  ) {}

  static of(original: string): TextView {
    if (!HAS_SPECIAL.test(original)) return new TextView(original, null, null);
    const pieces: string[] = [];
    let starts: Uint32Array = new Uint32Array(original.length + 16);
    let ends: Uint32Array = new Uint32Array(original.length + 16);
    let size = 0;
    const emit = (units: string, start: number, end: number, plain: boolean) => {
      if (size + units.length > starts.length) {
        starts = grown(starts, size + units.length);
        ends = grown(ends, size + units.length);
      }
      if (plain) {
        for (let k = start, stop = start + units.length; k < stop; k++, size++) {
          starts[size] = k;
          ends[size] = k + 1;
        }
      } else {
        starts.fill(start, size, size + units.length);
        ends.fill(end, size, size + units.length);
        size += units.length;
      }
      pieces.push(units);
    };
    let copied = 0;
    for (const special of original.matchAll(SPECIAL)) {
      const at = special.index;
      if (at < copied) continue;
      // A mark belongs to the character before it, which is taken out of the plain run.
      const start = MARK.test(special[0]) && at > copied ? previousCharacter(original, at, copied) : at;
      emit(original.slice(copied, start), copied, start, true);
      // The character with its marks; invisible characters among them are skipped.
      let end = at;
      let written = original.slice(start, at);
      for (let code = original.codePointAt(end); code !== undefined; code = original.codePointAt(end)) {
        const ch = String.fromCodePoint(code);
        if (MARK.test(ch)) written += ch;
        else if (!INVISIBLE.test(ch)) break;
        end += ch.length;
      }
      // Marks that do not compose, and marks without a character before them, are left out of the view.
      const composed = written.normalize('NFC').replace(MARKS, '');
      if (composed !== '') emit(composed, start, end, false);
      copied = end;
    }
    emit(original.slice(copied), copied, original.length, true);
    return new TextView(pieces.join(''), starts.subarray(0, size), ends.subarray(0, size));
  }

  /** The original span of the view span [start, end); a span inside one written character grows to all of it. */
  original(start: number, end: number): [number, number] {
    if (!this.starts || !this.ends) return [start, end];
    return [this.starts[start]!, this.ends[end - 1]!];
  }
}

function previousCharacter(text: string, at: number, floor: number): number {
  const low = text.charCodeAt(at - 1);
  return low >= 0xdc00 && low <= 0xdfff && at - 2 >= floor ? at - 2 : at - 1;
}

function grown(array: Uint32Array, least: number): Uint32Array {
  const bigger = new Uint32Array(Math.max(least, array.length * 2));
  bigger.set(array);
  return bigger;
}
