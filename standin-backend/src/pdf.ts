import { PDFDocument, type PDFFont, type PDFPage, StandardFonts } from 'pdf-lib';

const PAGE = { width: 595.28, height: 841.89, margin: 56 };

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
  const regular = await pdf.embedFont(StandardFonts.Helvetica);
  const bold = await pdf.embedFont(StandardFonts.HelveticaBold);
  let page = pdf.addPage([PAGE.width, PAGE.height]);
  let y = PAGE.height - PAGE.margin;
  for (const line of lines) {
    const size = line.size ?? 10;
    const font = line.bold ? bold : regular;
    y -= line.gapBefore ?? 0;
    for (const piece of wrap(encodable(font, line.text), font, size, PAGE.width - 2 * PAGE.margin)) {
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

function draw(page: PDFPage, text: string, font: PDFFont, size: number, y: number): void {
  page.drawText(text, { x: PAGE.margin, y, size, font });
}

// The standard fonts cover Latin-1 and a few more; anything else is shown as "?".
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

function wrap(text: string, font: PDFFont, size: number, width: number): string[] {
  const lines: string[] = [];
  let current = '';
  for (const word of text.split(' ')) {
    const candidate = current === '' ? word : `${current} ${word}`;
    if (current !== '' && font.widthOfTextAtSize(candidate, size) > width) {
      lines.push(current);
      current = word;
    } else {
      current = candidate;
    }
  }
  lines.push(current);
  return lines;
}
