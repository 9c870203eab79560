/**
 * Turns the bytes of an uploaded text file into text, or null when they are not text this
 * program can read (a binary file under a text name, an encoding it cannot tell apart).
 */
export function decodeTextFile(bytes: Uint8Array): string | null {
  const text = decode(bytes);
  if (text === null || !looksLikeText(text)) return null;
  // Old Mac files end lines with a lone CR; the rest of the program breaks lines at LF only.
  return text.replace(/\r(?!\n)/g, '\n');
}

function decode(bytes: Uint8Array): string | null {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return strict('utf-8', bytes);
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return strict('utf-16le', bytes);
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return strict('utf-16be', bytes);
  const utf16 = utf16Order(bytes);
  if (utf16) return strict(utf16, bytes);
  // Without a byte-order mark, files that are not UTF-8 are most often Windows-1252 in this application's setting.
  return strict('utf-8', bytes) ?? new TextDecoder('windows-1252').decode(bytes);
}

function strict(encoding: string, bytes: Uint8Array): string | null {
  try {
    return new TextDecoder(encoding, { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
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

// Control characters other than tab, line feed, vertical tab, form feed and carriage return (C0 and C1 alike).
const CONTROL = /[\u0000-\u0008\u000e-\u001f\u007f-\u009f]/g;

/** Text has no NUL and at most a stray control character; a binary file has both in numbers. */
function looksLikeText(text: string): boolean {
  if (text.includes('\u0000')) return false;
  const controls = text.match(CONTROL)?.length ?? 0;
  return controls <= text.length / 100;
}
