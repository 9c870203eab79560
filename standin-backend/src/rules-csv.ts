import { parse } from 'csv-parse/sync';
import type { DetectionRule, RuleImportError, RuleImportResult } from '../../frontend/src/lib/api/types.ts';
import { csvText, unsafeCell } from './csv-cells.ts';
import { ApiFailure } from './http/errors.ts';
import { checkRule, MAX_RULES, type RuleDraft, type RuleInput, type RuleProblem, termKey } from './rules.ts';

export const MAX_IMPORT_BYTES = 1024 * 1024;
const MAX_IMPORT_ROWS = 1000;
const COLUMNS = ['term', 'kind', 'pii_type', 'label', 'rule_type', 'case_sensitive', 'whole_word', 'enabled', 'hit_count', 'last_hit_at'] as const;

/**
 * Rules as CSV with English column names. German exports use ";" and a byte-order mark so that
 * spreadsheet programs set to German open them in columns; the import accepts both.
 */
export function rulesToCsv(rules: Iterable<DetectionRule>, lang: string): string {
  const delimiter = lang === 'de' ? ';' : ',';
  const rows = [...rules].map((r) => COLUMNS.map((c) => r[c]));
  const text = csvText([[...COLUMNS], ...rows], delimiter);
  return lang === 'de' ? `\ufeff${text}` : text;
}

export const importTooLarge = () => new ApiFailure(413, 'The CSV exceeds the 1 MB import limit.', 'RULE_IMPORT_TOO_LARGE');

export interface ImportTarget {
  existing: () => Iterable<DetectionRule>;
  add: (draft: RuleDraft) => void;
  /** A pattern's problem, found off the service's event loop, or why it could not be checked. */
  checkPattern: (rule: RuleDraft) => Promise<RuleProblem | 'check_time_limit' | null>;
}

export async function importRulesCsv(bytes: Buffer, target: ImportTarget): Promise<RuleImportResult> {
  if (bytes.length > MAX_IMPORT_BYTES) throw importTooLarge();
  const result: RuleImportResult = { imported: 0, skipped: 0, errors: [] };
  const text = decodeUtf8(bytes);
  if (text === null) return fileProblem(result, 'not_utf8');
  if (text.trim() === '') return fileProblem(result, 'empty_file');
  const rows = readRows(text).filter((r) => !('cells' in r) || r.cells.some((cell) => cell.trim() !== ''));
  const first = rows[0];
  const header = first && 'cells' in first ? first.cells.map((cell) => cell.trim().toLowerCase()) : [];
  if (!header.includes('term')) return fileProblem(result, 'missing_header');
  let index = 0;
  for (const row of rows.slice(1)) {
    if (index++ >= MAX_IMPORT_ROWS) {
      result.errors.push({ row: row.row, reason_key: 'too_many_rows' });
      break;
    }
    if ('problem' in row) result.errors.push({ row: row.row, reason_key: row.problem });
    else await importRow(row.cells, row.row, header, target, result);
  }
  return result;
}

function fileProblem(result: RuleImportResult, reason: string): RuleImportResult {
  result.errors.push({ row: 0, reason_key: reason });
  return result;
}

function decodeUtf8(bytes: Buffer): string | null {
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: false }).decode(bytes);
  } catch {
    return null;
  }
}

/** A row as a spreadsheet numbers it (the first line is row 1), with its cells or why it cannot be read. */
type Row = { row: number; cells: string[] } | { row: number; problem: 'unclosed_quote' };

/**
 * Cuts the text into records first and lets the CSV parser read each one, so that one bad record
 * costs only its own row: a quote that is never closed would otherwise run to the end of the file and
 * take every later row with it. Such a record is reported on its first line, and reading goes on with
 * the line after it. Blank lines are rows too, so that later rows keep the numbers a spreadsheet shows.
 */
function readRows(text: string): Row[] {
  const lines = text.split(/\r\n|\n|\r/);
  if (lines.at(-1) === '') lines.pop();
  const delimiter = (lines[0]?.match(/;/g)?.length ?? 0) > (lines[0]?.match(/,/g)?.length ?? 0) ? ';' : ',';
  const rows: Row[] = [];
  let at = 0;
  while (at < lines.length) {
    const row = rows.length + 1;
    if (lines[at]!.trim() === '') {
      rows.push({ row, cells: [] });
      at++;
      continue;
    }
    const end = recordEnd(lines, at, delimiter);
    if (end === null) {
      rows.push({ row, problem: 'unclosed_quote' });
      at++;
      continue;
    }
    const cells = parseRecord(lines.slice(at, end + 1).join('\n'), delimiter);
    rows.push(cells ? { row, cells } : { row, problem: 'unclosed_quote' });
    at = end + 1;
  }
  return rows;
}

/** The last line of the record that starts at `start`, or null when a quoted cell in it is never closed. */
function recordEnd(lines: string[], start: number, delimiter: string): number | null {
  let quoted = false;
  for (let i = start; i < lines.length; i++) {
    const line = lines[i]!;
    let fieldStart = !quoted;
    for (let c = 0; c < line.length; c++) {
      const ch = line[c];
      if (quoted) {
        if (ch !== '"') continue;
        if (line[c + 1] === '"') c++;
        else quoted = false;
      } else if (ch === '"' && fieldStart) {
        quoted = true;
      }
      fieldStart = !quoted && ch === delimiter;
    }
    if (!quoted) return i;
  }
  return null;
}

function parseRecord(record: string, delimiter: string): string[] | null {
  try {
    const records: string[][] = parse(record, { delimiter, relax_column_count: true, relax_quotes: true });
    return records.length === 1 ? records[0]! : null;
  } catch {
    return null;
  }
}

async function importRow(cells: string[], row: number, header: string[], target: ImportTarget, result: RuleImportResult): Promise<void> {
  const fail = (reason: string) => {
    result.errors.push({ row, reason_key: reason } satisfies RuleImportError);
  };
  // A cell beyond the header belongs to no column; cutting it off would import a different rule
  // ("Müller, Hans" in a one-column file as "Müller").
  if (cells.slice(header.length).some((cell) => cell.trim() !== '')) return fail('too_many_cells');
  const value = (column: string) => {
    const at = header.indexOf(column);
    const cell = at >= 0 ? cells[at]?.trim() : undefined;
    if (cell !== undefined && (column === 'term' || column === 'label')) return unsafeCell(cell) || undefined;
    return cell === '' ? undefined : cell;
  };
  const booleans = ['case_sensitive', 'whole_word', 'enabled'].map((c) => parseBool(value(c)));
  if (booleans.includes('invalid')) return fail('bad_bool');
  const input: RuleInput = {
    term: value('term') ?? '',
    kind: value('kind'),
    rule_type: value('rule_type'),
    pii_type: value('pii_type')?.toUpperCase(),
    label: value('label'),
    case_sensitive: booleans[0],
    whole_word: booleans[1],
    enabled: booleans[2],
  };
  const checked = checkRule(input);
  if (!checked.ok) return fail(checked.problem);
  const place = () => {
    const existing = [...target.existing()];
    const twin = existing.find((r) => termKey(r) === termKey(checked.rule));
    if (twin) return twin.kind === checked.rule.kind ? 'skipped' : 'kind_conflict';
    return existing.length >= MAX_RULES ? 'rule_limit' : null;
  };
  // A full list takes no more rules, so the rows past it cost no pattern check.
  let taken = place();
  if (!taken && checked.rule.rule_type === 'regex') {
    const problem = await target.checkPattern(checked.rule);
    if (problem) return fail(problem);
    // Another request may have changed the list while the pattern was checked.
    taken = place();
  }
  if (taken === 'skipped') {
    result.skipped++;
    return;
  }
  if (taken) return fail(taken);
  target.add(checked.rule);
  result.imported++;
}

const TRUE_WORDS = new Set(['true', 'yes', 'y', '1', 'ja', 'wahr', 'x']);
const FALSE_WORDS = new Set(['false', 'no', 'n', '0', 'nein', 'falsch']);

function parseBool(cell: string | undefined): boolean | undefined | 'invalid' {
  if (cell === undefined) return undefined;
  const word = cell.toLowerCase();
  if (TRUE_WORDS.has(word)) return true;
  if (FALSE_WORDS.has(word)) return false;
  return 'invalid';
}
