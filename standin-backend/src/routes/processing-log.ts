import type { ProcessingLogEntry } from '../../../frontend/src/lib/api/types.ts';
import type { Backend } from '../backend.ts';
import { csvText } from '../csv-cells.ts';
import { invalid } from '../http/errors.ts';
import { sendDownload, sendJson } from '../http/respond.ts';
import type { Router } from '../http/router.ts';
import { textPdf } from '../pdf.ts';
import type { LogQuery } from '../processing-log.ts';

const MAX_PAGE = 500;

function dateParam(query: URLSearchParams, key: string): Date | undefined {
  const text = query.get(key);
  if (!text) return undefined;
  // A date-time without zone is the user's local time, as the log dialog means it.
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) throw invalid(`${key} is not a date.`);
  return date;
}

function intParam(query: URLSearchParams, key: string, fallback: number, max: number): number {
  const text = query.get(key);
  if (text === null) return fallback;
  const value = Number(text);
  if (!Number.isInteger(value) || value < 0 || value > max) throw invalid(`${key} must be a whole number from 0 to ${max}.`);
  return value;
}

function filterOf(query: URLSearchParams): LogQuery {
  const filter: LogQuery = {};
  const projectId = query.get('project_id');
  const operation = query.get('operation');
  const dateFrom = dateParam(query, 'date_from');
  const dateTo = dateParam(query, 'date_to');
  if (projectId) filter.projectId = projectId;
  if (operation) filter.operation = operation;
  if (dateFrom) filter.dateFrom = dateFrom;
  if (dateTo) filter.dateTo = dateTo;
  return filter;
}

const HEADERS = {
  en: ['Seq', 'Time (UTC)', 'Operation', 'Project', 'Document', 'Details'],
  de: ['Nr.', 'Zeit (UTC)', 'Vorgang', 'Projekt', 'Dokument', 'Details'],
};

function row(entry: ProcessingLogEntry): string[] {
  const details = Object.entries(entry.details ?? {})
    .map(([k, v]) => `${k}=${v}`)
    .join(' · ');
  return [
    String(entry.seq),
    entry.created_at,
    entry.operation,
    entry.project_name ?? entry.project_id ?? '',
    entry.document_filename ?? entry.document_id ?? '',
    details,
  ];
}

async function exportFile(entries: ProcessingLogEntry[], format: string, lang: 'de' | 'en'): Promise<{ body: Buffer | string; mimeType: string }> {
  const headers = HEADERS[lang];
  if (format === 'csv') {
    const body = `\ufeff${csvText([headers, ...entries.map(row)], lang === 'de' ? ';' : ',')}`;
    return { body, mimeType: 'text/csv; charset=utf-8' };
  }
  if (format === 'pdf') {
    const title = lang === 'de' ? 'Verarbeitungsprotokoll' : 'Processing log';
    const lines = entries.map((e) => ({ text: row(e).filter((cell) => cell !== '').join('  |  '), size: 8 }));
    return { body: await textPdf(title, [{ text: title, size: 16, bold: true }, { text: headers.join('  |  '), size: 8, bold: true, gapBefore: 10 }, ...lines]), mimeType: 'application/pdf' };
  }
  throw invalid('format must be csv or pdf.', 'UNSUPPORTED_EXPORT_FORMAT');
}

export function processingLogRoutes(router: Router, backend: Backend): void {
  const { store } = backend;

  router.add('GET', '/processing-log', ({ res, query }) => {
    const matching = store.log.query(filterOf(query));
    const offset = intParam(query, 'offset', 0, Number.MAX_SAFE_INTEGER);
    const limit = intParam(query, 'limit', 50, MAX_PAGE);
    sendJson(res, 200, { entries: matching.slice(offset, offset + limit), total: matching.length });
  });

  router.add('GET', '/processing-log/verify', ({ res }) => {
    sendJson(res, 200, store.log.verify());
  });

  router.add('GET', '/processing-log/export', async ({ res, query }) => {
    const format = query.get('format') ?? '';
    const lang = query.get('lang') === 'de' ? 'de' : 'en';
    const entries = store.log.query(filterOf(query));
    const file = await exportFile(entries, format, lang);
    const day = new Date().toISOString().slice(0, 10);
    sendDownload(res, { ...file, filename: `processing-log_${day}.${format}` });
    store.log.append('log_exported', { details: { format, entries: entries.length } });
  });
}
