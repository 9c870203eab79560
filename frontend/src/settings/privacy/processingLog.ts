// The processing log's filter, operations, file names and the paging that survives entries written
// between two pages.
import type { LogChainStatus, ProcessingLogEntry, ProcessingLogFilter, ProcessingLogPage } from "@/lib/api/types";

export const ALL_FILTER_VALUE = "__all__";
export const PROCESSING_LOG_PAGE_SIZE = 50;

export type OperationDot = "grey" | "green" | "blue" | "red";

export const PROCESSING_LOG_OPERATIONS: readonly { code: string; dot: OperationDot }[] = [
  { code: "document_created", dot: "grey" },
  { code: "detection_completed", dot: "grey" },
  { code: "document_anonymized", dot: "green" },
  { code: "document_exported", dot: "green" },
  { code: "text_deanonymized", dot: "green" },
  { code: "file_deanonymized", dot: "green" },
  { code: "mapping_exported", dot: "blue" },
  { code: "mapping_destroyed", dot: "red" },
  { code: "certificate_generated", dot: "blue" },
  { code: "log_exported", dot: "blue" },
  { code: "document_deleted", dot: "red" },
  { code: "document_purged", dot: "red" },
  { code: "project_created", dot: "grey" },
  { code: "project_deleted", dot: "red" },
  { code: "delete_all_data", dot: "red" },
  { code: "rule_created", dot: "grey" },
  { code: "rule_updated", dot: "grey" },
  { code: "rule_deleted", dot: "grey" },
  { code: "rules_imported", dot: "grey" },
  { code: "rules_exported", dot: "grey" },
  { code: "crash_reporting_enabled", dot: "grey" },
  { code: "crash_reporting_disabled", dot: "grey" },
  { code: "profile_created", dot: "grey" },
  { code: "profile_updated", dot: "grey" },
  { code: "profile_deleted", dot: "grey" },
  { code: "profile_applied", dot: "grey" },
  { code: "key_restored", dot: "blue" },
];

const DOT_CLASSES: Record<OperationDot, string> = {
  grey: "bg-slate-400",
  green: "bg-emerald-500",
  blue: "bg-sky-500",
  red: "bg-red-500",
};

const DOT_BY_CODE = new Map(PROCESSING_LOG_OPERATIONS.map(({ code, dot }) => [code, dot]));

export function operationDotClass(code: string): string {
  return DOT_CLASSES[DOT_BY_CODE.get(code) ?? "grey"];
}

export function isKnownOperation(code: string): boolean {
  return DOT_BY_CODE.has(code);
}

/** The chain states with a badge of their own; "unverified" is the verification that could not run. */
export type ChainBadgeState = LogChainStatus["status"] | "unverified";

export const CHAIN_BADGE_CLASSES: Record<ChainBadgeState, string> = {
  ok: "border-emerald-500/40 bg-emerald-500/15 text-emerald-700 dark:text-emerald-300",
  broken: "border-red-500/40 bg-red-500/15 text-red-700 dark:text-red-300",
  head_mismatch: "border-amber-500/40 bg-amber-500/15 text-amber-700 dark:text-amber-300",
  head_unverifiable: "border-slate-500/40 bg-slate-500/15 text-slate-700 dark:text-slate-300",
  unverified: "border-border bg-muted text-muted-foreground",
};

export interface LogFilterFields {
  projectId: string;
  operation: string;
  /** Calendar dates as a date field gives them (YYYY-MM-DD), or empty. */
  from: string;
  to: string;
}

export const EMPTY_LOG_FILTER: LogFilterFields = {
  projectId: ALL_FILTER_VALUE,
  operation: ALL_FILTER_VALUE,
  from: "",
  to: "",
};

const CALENDAR_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The calendar day after a YYYY-MM-DD date, counted on the calendar alone (no time zone, no DST). */
export function nextCalendarDay(date: string): string {
  const match = CALENDAR_DATE.exec(date);
  if (!match) return "";
  const next = new Date(Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3]) + 1));
  return next.toISOString().slice(0, 10);
}

const MIDNIGHT = "T00:00:00";

/** The backend's filter: the "to" day is included whole, so the bound is the next day's midnight. */
/** Whether the filter narrows the log at all, so that an empty list means nothing matched it. */
export function isLogFilterSet(fields: LogFilterFields): boolean {
  return Object.keys(logFilterQuery(fields)).length > 0;
}

export function logFilterQuery(fields: LogFilterFields): ProcessingLogFilter {
  const filter: ProcessingLogFilter = {};
  if (fields.projectId && fields.projectId !== ALL_FILTER_VALUE) filter.projectId = fields.projectId;
  if (fields.operation && fields.operation !== ALL_FILTER_VALUE) filter.operation = fields.operation;
  if (CALENDAR_DATE.test(fields.from)) filter.dateFrom = fields.from + MIDNIGHT;
  const dayAfter = nextCalendarDay(fields.to);
  if (dayAfter) filter.dateTo = dayAfter + MIDNIGHT;
  return filter;
}

export function logExportFileName(format: "csv" | "pdf", now: Date = new Date()): string {
  return `processing-log_${now.toISOString().slice(0, 10)}.${format}`;
}

/** The entries shown, and where the next page starts in the backend's list. */
export interface LoadedLog {
  entries: ProcessingLogEntry[];
  total: number;
  /**
   * Entries of the backend's list passed so far, repeats included. Entries written after the first
   * page push older ones down the list, so the next page starts here and never past an unseen one.
   */
  nextOffset: number;
}

export const EMPTY_LOADED_LOG: LoadedLog = { entries: [], total: 0, nextOffset: 0 };

/** Takes one page: offset 0 replaces, a later page is appended without the entries already shown. */
export function mergeLogPage(loaded: LoadedLog, page: ProcessingLogPage, offset: number): LoadedLog {
  if (offset === 0) return { entries: uniqueBySeq([], page.entries), total: page.total, nextOffset: page.entries.length };
  return {
    entries: uniqueBySeq(loaded.entries, page.entries),
    total: page.total,
    nextOffset: offset + page.entries.length,
  };
}

function uniqueBySeq(shown: ProcessingLogEntry[], incoming: ProcessingLogEntry[]): ProcessingLogEntry[] {
  const seen = new Set(shown.map((entry) => entry.seq));
  const added = incoming.filter((entry) => {
    if (seen.has(entry.seq)) return false;
    seen.add(entry.seq);
    return true;
  });
  return added.length === 0 ? shown : [...shown, ...added];
}

/**
 * Puts entries written since the first page above the ones shown. They push every older entry
 * down the backend's list, so the pages after the first never hold them; without this the footer
 * counted them while no row showed them.
 */
export function takeNewestEntries(loaded: LoadedLog, newest: ProcessingLogEntry[]): LoadedLog {
  const top = loaded.entries[0]?.seq ?? -Infinity;
  const written = newest.filter((entry) => entry.seq > top);
  return written.length === 0 ? loaded : { ...loaded, entries: [...written, ...loaded.entries] };
}

/** Older entries not loaded yet: the backend's list beyond the place the pages have reached. */
export function remainingEntries(loaded: LoadedLog): number {
  return Math.max(0, loaded.total - loaded.nextOffset);
}

/** The second line of a log row: project, document and details, each only when present. */
export function entrySubject(entry: ProcessingLogEntry): string {
  const parts: string[] = [];
  const project = entry.project_name || entry.project_id;
  if (project) parts.push(project);
  const document = entry.document_filename || (entry.document_id ? `${entry.document_id.slice(0, 8)}…` : "");
  if (document) parts.push(document);
  const details = Object.entries(entry.details ?? {}).map(([key, value]) => `${key}=${String(value)}`);
  if (details.length > 0) parts.push(details.join(" · "));
  return parts.length > 0 ? parts.join(" · ") : "–";
}
