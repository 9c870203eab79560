import { parse } from 'csv-parse/sync';
import { stringify } from 'csv-stringify/sync';
import type { DetectionRule, RuleImportError, RuleImportResult } from '../../frontend/src/lib/api/types.ts';
import { ApiFailure } from './http/errors.ts';
import { checkRule, MAX_RULES, type RuleDraft, type RuleInput, termKey } from './rules.ts';

export const MAX_IMPORT_BYTES = 1024 * 1024;
const MAX_IMPORT_ROWS = 1000;
const COLUMNS = ['term', 'kind', 'pii_type', 'label', 'rule_type', 'case_sensitive', 'whole_word', 'enabled', 'hit_count', 'last_hit_at'] as const;

/**
 * Rules as CSV with English column names. German exports use ";" and a byte-order mark so that
 * spreadsheet programs set to German open them in columns; the import accepts both.
 */
export function rulesToCsv(rules: Iterable<DetectionRule>, lang: string): string {
  const delimiter = lang === 'de' ? ';' : ',';
  const rows = [...rules].map((r) => COLUMNS.map((c) => csvCell(r[c])));
  const text = stringify([[...COLUMNS], ...rows], { delimiter, record_delimiter: '\r\n' });
  return lang === 'de' ? `\ufeff${text}` : text;
}

// A spreadsheet program runs a cell that begins with one of these as a formula. Such a cell is
// written with a leading apostrophe (also one that already begins with apostrophes before such a
// character, so that the import can take exactly one away again).
const FORMULA_START = /^'*[=+\-@\t\r]/;

function csvCell(value: unknown): string {
  if (value === null || value === undefined) return '';
  const text = String(value);
  return FORMULA_START.test(text) ? `'${text}` : text;
}

/** Undoes the apostrophe the export put before a cell that would have run as a formula. */
function importedCell(cell: string): string {
  return cell.startsWith("'") && FORMULA_START.test(cell) ? cell.slice(1) : cell;
}

export const importTooLarge = () => new ApiFailure(413, 'The CSV exceeds the 1 MB import limit.', 'RULE_IMPORT_TOO_LARGE');

export interface ImportTarget {
  existing: () => Iterable<DetectionRule>;
  add: (draft: RuleDraft) => void;
}

export function importRulesCsv(bytes: Buffer, target: ImportTarget): RuleImportResult {
  if (bytes.length > MAX_IMPORT_BYTES) throw importTooLarge();
  const result: RuleImportResult = { imported: 0, skipped: 0, errors: [] };
  const text = decodeUtf8(bytes);
  if (text === null) return fileProblem(result, 'not_utf8');
  if (text.trim() === '') return fileProblem(result, 'empty_file');
  const { records, unreadable } = parseRecords(text);
  const header = (records[0] ?? []).map((cell) => cell.trim().toLowerCase());
  if (unreadable[0] === 0 || !header.includes('term')) return fileProblem(result, 'missing_header');
  const stopped = records.slice(1).some((cells, index) => importRow(cells, index, header, target, result) === 'stop');
  // A record the parser could not read (an unclosed quote runs to the end of the file) has no term to read.
  if (!stopped) for (const index of unreadable) result.errors.push({ row: index + 1, reason_key: 'empty_term' });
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

/** The records that could be read, and the positions (0 is the header) of those that could not. */
function parseRecords(text: string): { records: string[][]; unreadable: number[] } {
  const firstLine = text.split('\n', 1)[0] ?? '';
  const delimiter = (firstLine.match(/;/g)?.length ?? 0) > (firstLine.match(/,/g)?.length ?? 0) ? ';' : ',';
  const unreadable: number[] = [];
  const records: string[][] = parse(text, {
    delimiter,
    relax_column_count: true,
    relax_quotes: true,
    skip_empty_lines: true,
    skip_records_with_error: true,
    on_skip: (error) => {
      unreadable.push(Number((error as { records?: number } | undefined)?.records ?? 0));
      return undefined;
    },
  });
  return { records, unreadable };
}

/** Rows are numbered as a spreadsheet shows them: the header is row 1. */
function importRow(cells: string[], index: number, header: string[], target: ImportTarget, result: RuleImportResult): 'stop' | 'next' {
  const row = index + 2;
  const fail = (reason: string): 'next' => {
    result.errors.push({ row, reason_key: reason } satisfies RuleImportError);
    return 'next';
  };
  if (index >= MAX_IMPORT_ROWS) {
    fail('too_many_rows');
    return 'stop';
  }
  const value = (column: string) => {
    const at = header.indexOf(column);
    const cell = at >= 0 ? cells[at]?.trim() : undefined;
    if (cell !== undefined && (column === 'term' || column === 'label')) return importedCell(cell) || undefined;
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
  const existing = [...target.existing()];
  const twin = existing.find((r) => termKey(r) === termKey(checked.rule));
  if (twin && twin.kind === checked.rule.kind) {
    result.skipped++;
    return 'next';
  }
  if (twin) return fail('kind_conflict');
  if (existing.length >= MAX_RULES) return fail('rule_limit');
  target.add(checked.rule);
  result.imported++;
  return 'next';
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
