/** The encodings an uploaded text file is read in, and written back in when it is restored. */
export type TextEncoding = 'utf-8' | 'utf-16le' | 'utf-16be' | 'windows-1252';

/** How a file writes its text. */
export interface FileEncoding {
  encoding: TextEncoding;
  bom: boolean;
  /** The file ends its lines with a lone CR and has no bare LF, so each LF of its text read was a CR. */
  crLines?: boolean;
}

export const UTF8: FileEncoding = { encoding: 'utf-8', bom: false };

/** A text file as read: its text as it stands in the file, and how the file wrote it. */
export interface ReadText extends FileEncoding {
  /** The text with its line ends as in the file and without the byte-order mark. */
  text: string;
}

/** Old Mac files end lines with a lone CR; the rest of the program breaks lines at LF only. */
export function withLineFeeds(text: string): string {
  return text.replace(/\r(?!\n)/g, '\n');
}

/** The file's text and how it is written, or null when the bytes are not text. */
export function readTextBytes(bytes: Uint8Array): ReadText | null {
  const read = decode(bytes);
  if (!read || !looksLikeText(read)) return null;
  if (/\r(?!\n)/.test(read.text) && !/(?<!\r)\n/.test(read.text)) read.crLines = true;
  return read;
}

function decode(bytes: Uint8Array): ReadText | null {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return strict('utf-8', bytes, true);
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return strict('utf-16le', bytes, true);
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return strict('utf-16be', bytes, true);
  const utf16 = utf16Order(bytes);
  if (utf16) return strict(utf16, bytes, false);
  // Without a byte-order mark, files that are not UTF-8 are most often Windows-1252 in this application's setting.
  return strict('utf-8', bytes, false) ?? { text: decodeWindows1252(bytes), encoding: 'windows-1252', bom: false };
}

function strict(encoding: Exclude<TextEncoding, 'windows-1252'>, bytes: Uint8Array, bom: boolean): ReadText | null {
  try {
    return { text: new TextDecoder(encoding, { fatal: true }).decode(bytes), encoding, bom };
  } catch {
    return null;
  }
}

// What Windows-1252 writes at 0x80..0x9F (the euro sign, typographic quotes, dashes …). Node's own
// decoder of that name reads these bytes as Latin-1, as C1 control characters. The five bytes the
// code page leaves free stay the C1 characters of their number, so that they are written back as read.
const WINDOWS_1252_HIGH =
  '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f' +
  '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';

function decodeWindows1252(bytes: Uint8Array): string {
  // Latin-1 agrees with Windows-1252 outside 0x80..0x9F.
  return Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength)
    .toString('latin1')
    .replace(/[\u0080-\u009f]/g, (c) => WINDOWS_1252_HIGH[c.charCodeAt(0) - 0x80]!);
}

let windows1252Bytes: Map<string, number> | null = null;

/** The text as Windows-1252, or null when it holds a character the code page has no byte for. */
function encodeWindows1252(text: string): Buffer | null {
  windows1252Bytes ??= new Map(Array.from(WINDOWS_1252_HIGH, (c, i) => [c, 0x80 + i]));
  const bytes = Buffer.allocUnsafe(text.length);
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code < 0x80 || (code >= 0xa0 && code <= 0xff)) bytes[i] = code;
    else {
      const byte = windows1252Bytes.get(text[i]!);
      if (byte === undefined) return null;
      bytes[i] = byte;
    }
  }
  return bytes;
}

/**
 * The text written as the file it came from was, byte-order mark included. A Windows-1252 file
 * that now holds a character the code page cannot write becomes UTF-8 with a byte-order mark, which
 * spreadsheet programs and editors read as UTF-8; `encoding` says what was written.
 */
export function encodeText(text: string, as: FileEncoding): { bytes: Buffer; encoding: TextEncoding } {
  // A file of lone CRs gets its line ends back, also those a restored value brings.
  if (as.crLines) text = text.replace(/(?<!\r)\n/g, '\r');
  if (as.encoding === 'windows-1252') {
    const bytes = encodeWindows1252(text);
    if (bytes) return { bytes, encoding: 'windows-1252' };
    return encodeText(text, { encoding: 'utf-8', bom: true });
  }
  const body = as.bom ? `\ufeff${text}` : text;
  if (as.encoding === 'utf-8') return { bytes: Buffer.from(body, 'utf8'), encoding: 'utf-8' };
  const le = Buffer.from(body, 'utf16le');
  return { bytes: as.encoding === 'utf-16le' ? le : le.swap16(), encoding: as.encoding };
}

const SAMPLE_BYTES = 64 * 1024;

/**
 * UTF-16 without a byte-order mark shows itself by zero bytes on one side of the pairs only: in
 * nearly every pair of Latin text, and in the spaces, digits and punctuation of Greek or Cyrillic
 * text. Text without such a pattern is left to the other decoders (and refused when they cannot read
 * it); binary data that happens to show it is refused by the control characters it decodes to.
 */
function utf16Order(bytes: Uint8Array): 'utf-16le' | 'utf-16be' | null {
  const length = Math.min(bytes.length, SAMPLE_BYTES) & ~1;
  if (length < 4) return null;
  let evenZeros = 0;
  let oddZeros = 0;
  for (let i = 0; i < length; i += 2) {
    if (bytes[i] === 0) evenZeros++;
    if (bytes[i + 1] === 0) oddZeros++;
  }
  const pairs = length / 2;
  if (oddZeros >= pairs * 0.1 && evenZeros <= pairs * 0.01) return 'utf-16le';
  if (evenZeros >= pairs * 0.1 && oddZeros <= pairs * 0.01) return 'utf-16be';
  return null;
}

// Control characters other than tab, line feed, vertical tab, form feed and carriage return.
const C0_CONTROL = /[\u0000-\u0008\u000e-\u001f\u007f]/g;
// C1 controls count in Unicode text only: in Windows-1252 those numbers are the bytes the code page leaves free.
const CONTROL = /[\u0000-\u0008\u000e-\u001f\u007f-\u009f]/g;
// A letter or a note may hold a stray form feed or escape whatever its length.
const STRAY_CONTROLS = 2;

/** Text has no NUL and only a few stray control characters; a binary file has both in numbers. */
function looksLikeText({ text, encoding }: ReadText): boolean {
  if (text.includes('\u0000')) return false;
  const controls = text.match(encoding === 'windows-1252' ? C0_CONTROL : CONTROL)?.length ?? 0;
  return controls <= Math.max(STRAY_CONTROLS, text.length / 100);
}
