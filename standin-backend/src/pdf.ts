import { readFileSync } from 'node:fs';
import fontkit from '@pdf-lib/fontkit';
import { PDFDocument, type PDFFont, type PDFPage, StandardFonts } from 'pdf-lib';

const PAGE = { width: 595.28, height: 841.89, margin: 56 };

// DejaVu Sans (Debian's fonts-dejavu-core) covers Latin, Greek, Cyrillic and more, so that names
// print as they were written rather than as "?".
const FONT_DIR = '/usr/share/fonts/truetype/dejavu';
const FONT_FILES = { regular: 'DejaVuSans.ttf', bold: 'DejaVuSans-Bold.ttf' };

export interface PdfLine {
  text: string;
  size?: number;
  bold?: boolean;
  gapBefore?: number;
}

/** A plain A4 document of text lines, wrapped to the page width and continued on new pages. */
export async function textPdf(title: string, lines: PdfLine[]): Promise<Buffer> {
  const pdf = await PDFDocument.create();
  pdf.setTitle(title);
  pdf.setProducer('Quelda stand-in backend');
  const fonts = await embedFonts(pdf);
  let page = pdf.addPage([PAGE.width, PAGE.height]);
  let y = PAGE.height - PAGE.margin;
  for (const line of lines) {
    const size = line.size ?? 10;
    const font = line.bold ? fonts.bold : fonts.regular;
    y -= line.gapBefore ?? 0;
    for (const piece of wrap(printable(font, line.text, fonts.unicode), font, size, PAGE.width - 2 * PAGE.margin)) {
      if (y - size < PAGE.margin) {
        page = pdf.addPage([PAGE.width, PAGE.height]);
        y = PAGE.height - PAGE.margin;
      }
      y -= size * 1.35;
      draw(page, piece, font, size, y);
    }
  }
  return Buffer.from(await pdf.save());
}

async function embedFonts(pdf: PDFDocument): Promise<{ regular: PDFFont; bold: PDFFont; unicode: boolean }> {
  let files: { regular: Buffer; bold: Buffer } | null = null;
  try {
    files = { regular: readFileSync(`${FONT_DIR}/${FONT_FILES.regular}`), bold: readFileSync(`${FONT_DIR}/${FONT_FILES.bold}`) };
  } catch {
    // Without the font package the document still comes out, in a standard font that covers Latin-1.
  }
  if (files) {
    pdf.registerFontkit(fontkit);
    // Ligatures off: a text reader copying "fi" out of the file should get two letters back.
    const options = { subset: true, features: { liga: false } };
    return { regular: await pdf.embedFont(files.regular, options), bold: await pdf.embedFont(files.bold, options), unicode: true };
  }
  return { regular: await pdf.embedFont(StandardFonts.Helvetica), bold: await pdf.embedFont(StandardFonts.HelveticaBold), unicode: false };
}

function draw(page: PDFPage, text: string, font: PDFFont, size: number, y: number): void {
  page.drawText(text, { x: PAGE.margin, y, size, font });
}

/** Line breaks and other control characters become spaces; a standard font shows what it cannot encode as "?". */
function printable(font: PDFFont, text: string, unicode: boolean): string {
  const flat = text.replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ');
  if (unicode) return flat;
  let out = '';
  for (const ch of flat) {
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
 * Breaks at spaces; a word wider than the line (a long name, a hash) is broken wherever it must be.
 * Widths are added up word by word (and letter by letter inside a long word), so a line costs one
 * measurement per word rather than one per candidate line.
 */
function wrap(text: string, font: PDFFont, size: number, width: number): string[] {
  const measure = (piece: string) => font.widthOfTextAtSize(piece, size);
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
