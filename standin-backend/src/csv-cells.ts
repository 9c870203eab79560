import { stringify } from 'csv-stringify/sync';

// A spreadsheet program runs a cell that begins with one of these as a formula: a mapping value such as
// "+49 170 1234567", a project named "=1+2" or a planted "=HYPERLINK(…)" would run on opening. Such a
// cell is written with a leading apostrophe (also one that already begins with apostrophes before such
// a character, so that reading it back can take exactly one away again).
const FORMULA_START = /^'*[=+\-@\t\r]/;

/** Whether a spreadsheet program would run a cell of this text as a formula. */
export function startsFormula(text: string): boolean {
  return FORMULA_START.test(text);
}

/** A cell as every CSV this program writes holds it. */
export function safeCell(value: unknown): string {
  if (value === null || value === undefined) return '';
  const text = String(value);
  return startsFormula(text) ? `'${text}` : text;
}

/** Undoes the apostrophe that `safeCell` put before a cell that would have run as a formula. */
export function unsafeCell(cell: string): string {
  return cell.startsWith("'") && FORMULA_START.test(cell) ? cell.slice(1) : cell;
}

/**
 * Rows as CSV for a spreadsheet program: every cell safe, records ended by CRLF, and a cell with any
 * line break quoted (the writer on its own quotes only a CRLF, and a bare LF would end the row).
 */
export function csvText(rows: unknown[][], delimiter: ',' | ';'): string {
  return stringify(
    rows.map((row) => row.map(safeCell)),
    { delimiter, record_delimiter: '\r\n', quoted_match: /[\r\n]/ },
  );
}
