import type { DocumentWarning } from '../../frontend/src/lib/api/types.ts';
import { safeCell, startsFormula } from './csv-cells.ts';
import { encodeText, type ReadText } from './text-decode.ts';

export interface RestoredFile {
  bytes: Buffer;
  warnings: DocumentWarning[];
}

/**
 * A reply file with the originals put back, and nothing else changed: its encoding, byte-order
 * mark and line ends stay as read. In a CSV only the cells holding a placeholder are written anew.
 */
export function restoreFile(file: ReadText, csv: boolean, restore: (text: string) => string): RestoredFile {
  const text = csv ? restoreCsvCells(file.text, restore) : restore(file.text);
  const written = encodeText(text, file);
  const warnings: DocumentWarning[] = [];
  if (written.encoding !== file.encoding) {
    warnings.push({
      code: 'RESTORED_AS_UTF8',
      message: 'Some restored values have characters Windows-1252 cannot hold, so the restored file is saved as UTF-8.',
    });
  }
  return { bytes: written.bytes, warnings };
}

/** The delimiter a spreadsheet program would see in the first row: the most frequent of comma, semicolon and tab. */
function delimiterOf(text: string): string {
  const firstRow = text.slice(0, text.search(/[\r\n]|$/)).replace(/"[^"]*"/g, '');
  const counts = [',', ';', '\t'].map((d) => [d, firstRow.split(d).length] as const);
  return counts.reduce((best, next) => (next[1] > best[1] ? next : best))[0];
}

/**
 * Restores cell by cell. A value put into a cell keeps that cell whole (it is quoted when it holds a
 * delimiter, a quote or a line break) and never makes it a formula: a cell that a restored value
 * starts with + - = @ gets the apostrophe every CSV this program writes puts before such a cell.
 */
function restoreCsvCells(text: string, restore: (text: string) => string): string {
  const delimiter = delimiterOf(text);
  const pieces: string[] = [];
  let copied = 0;
  for (let at = 0; at <= text.length; ) {
    const cell = cellAt(text, at, delimiter);
    const restored = restore(cell.value);
    if (restored !== cell.value) {
      const guarded = startsFormula(cell.value) ? restored : safeCell(restored);
      const quoted = cell.quoted || /["\r\n]/.test(guarded) || guarded.includes(delimiter);
      pieces.push(text.slice(copied, at), quoted ? `"${guarded.replaceAll('"', '""')}"` : guarded);
      copied = cell.end;
    }
    at = cell.end;
    if (at >= text.length) break;
    // The delimiter or line end after the cell.
    at += text.startsWith('\r\n', at) ? 2 : 1;
  }
  pieces.push(text.slice(copied));
  return pieces.join('');
}

/** The cell starting at `at`: its value as a spreadsheet reads it and where it ends. */
function cellAt(text: string, at: number, delimiter: string): { value: string; quoted: boolean; end: number } {
  if (text[at] === '"') {
    for (let i = at + 1; i < text.length; i++) {
      if (text[i] !== '"') continue;
      if (text[i + 1] === '"') {
        i++;
        continue;
      }
      const after = text[i + 1];
      if (after === undefined || after === delimiter || after === '\r' || after === '\n') {
        return { value: text.slice(at + 1, i).replaceAll('""', '"'), quoted: true, end: i + 1 };
      }
      break;
    }
  }
  // Unquoted, or a quote that does not close the cell: the cell runs to the next delimiter or line end, as written.
  let end = at;
  while (end < text.length && text[end] !== delimiter && text[end] !== '\r' && text[end] !== '\n') end++;
  return { value: text.slice(at, end), quoted: false, end };
}
