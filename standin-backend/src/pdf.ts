import { readFileSync } from 'node:fs';
import fontkit from '@pdf-lib/fontkit';
import { PDFDocument, type PDFFont, type PDFPage, StandardFonts } from 'pdf-lib';

const PAGE = { width: 595.28, height: 841.89, margin: 56 };

// DejaVu Sans (Debian's fonts-dejavu-core) covers Latin, Greek, Cyrillic and more; Droid Sans
// Fallback (fonts-droid-fallback, 3.4 MB) adds Chinese, Japanese and Korean for the characters
// DejaVu lacks. Together names print as they were written rather than as empty boxes.
const FONT_FILES = {
  regular: '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
  bold: '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf',
  fallback: '/usr/share/fonts-droid-fallback/truetype/DroidSansFallback.ttf',
};

export interface PdfLine {
  text: string;
  size?: number;
  bold?: boolean;
  gapBefore?: number;
}

/** A stretch of a line drawn in one font. */
interface Run {
  text: string;
  font: PDFFont;
}

/** Cuts a line into runs: each character in the line's own font, or in the fallback where only that has it. */
type Runs = (text: string, bold: boolean) => Run[];

/** A plain A4 document of text lines, wrapped to the page width and continued on new pages. */
export async function textPdf(title: string, lines: PdfLine[]): Promise<Buffer> {
  const pdf = await PDFDocument.create();
  pdf.setTitle(title);
  pdf.setProducer('Quelda stand-in backend');
  const texts = lines.map((line) => printable(line.text));
  const runsOf = await embedFonts(pdf, texts);
  let page = pdf.addPage([PAGE.width, PAGE.height]);
  let y = PAGE.height - PAGE.margin;
  for (const [index, line] of lines.entries()) {
    const size = line.size ?? 10;
    const runs = (text: string) => runsOf(text, line.bold ?? false);
    y -= line.gapBefore ?? 0;
    for (const piece of wrap(texts[index]!, (text) => width(runs(text), size), PAGE.width - 2 * PAGE.margin)) {
      if (y - size < PAGE.margin) {
        page = pdf.addPage([PAGE.width, PAGE.height]);
        y = PAGE.height - PAGE.margin;
      }
      y -= size * 1.35;
      draw(page, runs(piece), size, y);
    }
  }
  return Buffer.from(await pdf.save());
}

interface FontFile {
  bytes: Buffer;
  /** Whether the font has a glyph for a code point. */
  covers: (codePoint: number) => boolean;
}

const fontFiles = new Map<string, FontFile | null>();

/** A font file read and parsed once per process; null when its package is not installed. */
function fontFile(path: string): FontFile | null {
  if (!fontFiles.has(path)) {
    let file: FontFile | null = null;
    try {
      const bytes = readFileSync(path);
      const parsed = fontkit.create(bytes);
      file = { bytes, covers: (codePoint) => parsed.hasGlyphForCodePoint(codePoint) };
    } catch {
      // Without the font package the document still comes out, in what the other fonts can show.
    }
    fontFiles.set(path, file);
  }
  return fontFiles.get(path)!;
}

/** Embeds the fonts the lines need: the fallback only when some character calls for it. */
async function embedFonts(pdf: PDFDocument, texts: string[]): Promise<Runs> {
  const regular = fontFile(FONT_FILES.regular);
  const bold = fontFile(FONT_FILES.bold);
  if (!regular || !bold) {
    const fonts = { regular: await pdf.embedFont(StandardFonts.Helvetica), bold: await pdf.embedFont(StandardFonts.HelveticaBold) };
    return (text, isBold) => [{ text: encodable(isBold ? fonts.bold : fonts.regular, text), font: isBold ? fonts.bold : fonts.regular }];
  }
  pdf.registerFontkit(fontkit);
  // Ligatures off: a text reader copying "fi" out of the file should get two letters back.
  const options = { subset: true, features: { liga: false } };
  const fonts = { regular: await pdf.embedFont(regular.bytes, options), bold: await pdf.embedFont(bold.bytes, options) };
  const fallbackFile = fontFile(FONT_FILES.fallback);
  const wantsFallback = (ch: string) => !regular.covers(ch.codePointAt(0)!) && fallbackFile !== null && fallbackFile.covers(ch.codePointAt(0)!);
  const fallback = texts.some((text) => [...text].some(wantsFallback)) ? await pdf.embedFont(fallbackFile!.bytes, options) : null;
  return (text, isBold) => {
    const main = isBold ? fonts.bold : fonts.regular;
    const runs: Run[] = [];
    for (const ch of text) {
      const font = fallback && wantsFallback(ch) ? fallback : main;
      const last = runs.at(-1);
      if (last?.font === font) last.text += ch;
      else runs.push({ text: ch, font });
    }
    return runs;
  };
}

function width(runs: Run[], size: number): number {
  return runs.reduce((sum, run) => sum + run.font.widthOfTextAtSize(run.text, size), 0);
}

function draw(page: PDFPage, runs: Run[], size: number, y: number): void {
  let x = PAGE.margin;
  for (const run of runs) {
    page.drawText(run.text, { x, y, size, font: run.font });
    x += run.font.widthOfTextAtSize(run.text, size);
  }
}

/** Line breaks and other control characters become spaces, and half a surrogate pair U+FFFD. */
function printable(text: string): string {
  return text.replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ').toWellFormed();
}

/** A standard font shows what it cannot encode as "?". */
function encodable(font: PDFFont, text: string): string {
  let out = '';
  for (const ch of text) {
    try {
      font.encodeText(ch);
      out += ch;
    } catch {
      out += '?';
    }
  }
  return out;
}

/**
 * Breaks at spaces; a word wider than the line (a long name, a hash, a run of CJK characters) is
 * broken wherever it must be. Widths are added up word by word (and letter by letter inside a long
 * word), so a line costs one measurement per word rather than one per candidate line.
 */
function wrap(text: string, measure: (piece: string) => number, width: number): string[] {
  const space = measure(' ');
  const lines: string[] = [];
  let current = '';
  let used = 0;
  const push = () => {
    lines.push(current);
    current = '';
    used = 0;
  };
  for (const word of text.split(' ')) {
    const wordWidth = measure(word);
    if (current !== '' && used + space + wordWidth <= width) {
      current += ` ${word}`;
      used += space + wordWidth;
      continue;
    }
    if (current !== '') push();
    if (wordWidth <= width) {
      current = word;
      used = wordWidth;
      continue;
    }
    for (const ch of word) {
      const chWidth = measure(ch);
      if (current !== '' && used + chWidth > width) push();
      current += ch;
      used += chWidth;
    }
  }
  lines.push(current);
  return lines;
}
