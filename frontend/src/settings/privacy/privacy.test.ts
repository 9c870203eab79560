import { describe, expect, it } from "vitest";
import type { ProcessingLogEntry, Project } from "@/lib/api/types";
import en from "@/i18n/locales/en.json";
import { certificateFileName, chosenProject } from "./compliance";
import {
  EMPTY_LOADED_LOG,
  EMPTY_LOG_FILTER,
  PROCESSING_LOG_OPERATIONS,
  entrySubject,
  logExportFileName,
  logFilterQuery,
  mergeLogPage,
  nextCalendarDay,
  remainingEntries,
  takeNewestEntries,
  type LoadedLog,
} from "./processingLog";

function entry(seq: number, fields: Partial<ProcessingLogEntry> = {}): ProcessingLogEntry {
  return {
    seq,
    operation: "document_created",
    created_at: "2026-03-01T10:00:00Z",
    project_id: null,
    project_name: null,
    document_id: null,
    document_filename: null,
    details: null,
    ...fields,
  };
}

/** The backend's list, newest first, as one page of it at an offset. */
function page(newestSeq: number, offset: number, limit = 50) {
  const seqs = Array.from({ length: newestSeq }, (_, i) => newestSeq - i);
  return { entries: seqs.slice(offset, offset + limit).map((seq) => entry(seq)), total: newestSeq };
}

describe("processing-log filter", () => {
  it.each([
    ["2026-03-31", "2026-04-01"],
    ["2026-12-31", "2027-01-01"],
    ["2028-02-28", "2028-02-29"],
    ["2026-03-29", "2026-03-30"], // the night the clocks change in Europe
    ["", ""],
    ["31.03.2026", ""],
  ])("takes the calendar day after %j as %j", (day, next) => {
    expect(nextCalendarDay(day)).toBe(next);
  });

  it("sends only what is set, the from day's midnight and the midnight after the to day", () => {
    expect(logFilterQuery(EMPTY_LOG_FILTER)).toEqual({});
    expect(
      logFilterQuery({ projectId: "p1", operation: "mapping_destroyed", from: "2026-03-01", to: "2026-03-31" }),
    ).toEqual({
      projectId: "p1",
      operation: "mapping_destroyed",
      dateFrom: "2026-03-01T00:00:00",
      dateTo: "2026-04-01T00:00:00",
    });
  });
});

describe("processing-log operations", () => {
  it("lists the 27 operations once each, every one with its label", () => {
    const codes = PROCESSING_LOG_OPERATIONS.map((op) => op.code);
    expect(codes).toHaveLength(27);
    expect(new Set(codes).size).toBe(27);
    expect(codes.filter((code) => !(code in en.processingLog.op))).toEqual([]);
    expect(Object.keys(en.processingLog.op)).toEqual(codes);
  });
});

describe("processing-log paging", () => {
  const loadAll = (pages: (offset: number) => { entries: ProcessingLogEntry[]; total: number }) => {
    let loaded: LoadedLog = mergeLogPage(EMPTY_LOADED_LOG, pages(0), 0);
    const remainders = [remainingEntries(loaded)];
    // Bounded, so that paging that never reaches the end fails instead of hanging.
    for (let asked = 1; remainingEntries(loaded) > 0 && asked < 10; asked++) {
      loaded = mergeLogPage(loaded, pages(loaded.nextOffset), loaded.nextOffset);
      remainders.push(remainingEntries(loaded));
    }
    return { loaded, remainders };
  };

  it("pages 120 entries as 50, 100 and 120 with 70, 20 and no more remaining", () => {
    const { loaded, remainders } = loadAll((offset) => page(120, offset));
    expect(remainders).toEqual([70, 20, 0]);
    expect(loaded.entries.map((e) => e.seq)).toEqual(Array.from({ length: 120 }, (_, i) => 120 - i));
  });

  it("shows no entry twice and skips none when entries are written between pages", () => {
    // Three entries are written before the second page and one more before the third.
    const newest = [120, 123, 124];
    let asked = 0;
    const { loaded, remainders } = loadAll((offset) => page(newest[Math.min(asked++, 2)], offset));
    const seqs = loaded.entries.map((e) => e.seq);
    // Three pages reach the oldest entry and "Load more" goes away; the new ones show on a reload.
    expect(remainders).toHaveLength(3);
    expect(remainders.at(-1)).toBe(0);
    expect(new Set(seqs).size).toBe(seqs.length);
    expect(seqs).toEqual(Array.from({ length: 120 }, (_, i) => 120 - i));
  });

  it("shows the entries written while it is open with the next page, so the rows match the count", () => {
    // 125 entries when opened; 7 more are written before "Load more", none after.
    let loaded = mergeLogPage(EMPTY_LOADED_LOG, page(125, 0), 0);
    for (const offset of [50, 100]) {
      const next = page(132, offset);
      const written = next.total - loaded.total;
      loaded = mergeLogPage(loaded, next, offset);
      if (written > 0) loaded = takeNewestEntries(loaded, page(132, 0, written).entries);
    }
    const seqs = loaded.entries.map((e) => e.seq);
    expect(seqs).toEqual(Array.from({ length: 132 }, (_, i) => 132 - i));
    expect([loaded.total, remainingEntries(loaded)]).toEqual([132, 0]);
  });

  it("starts over on a page at offset 0", () => {
    const twoPages = mergeLogPage(mergeLogPage(EMPTY_LOADED_LOG, page(120, 0), 0), page(120, 50), 50);
    const fresh = mergeLogPage(twoPages, page(3, 0), 0);
    expect(fresh.entries.map((e) => e.seq)).toEqual([3, 2, 1]);
    expect(remainingEntries(fresh)).toBe(0);
  });
});

describe("processing-log rows and files", () => {
  it.each([
    [entry(1), "–"],
    [entry(1, { document_id: "abcdef1234" }), "abcdef12…"],
    [
      entry(1, { project_id: "p1", project_name: "Case A", document_filename: "a.pdf", details: { entries: 3, format: "csv" } }),
      "Case A · a.pdf · entries=3 · format=csv",
    ],
    [entry(1, { project_id: "p1", document_id: "abcdef1234", document_filename: "" }), "p1 · abcdef12…"],
  ])("describes the entry's subject", (logEntry, text) => {
    expect(entrySubject(logEntry)).toBe(text);
  });

  it("names an export by today's date in universal time", () => {
    // 00:30 in Berlin on the first of February is still the 31st of January in universal time.
    expect(logExportFileName("csv", new Date("2026-02-01T00:30:00+01:00"))).toBe("processing-log_2026-01-31.csv");
    expect(logExportFileName("pdf", new Date("2026-02-01T12:00:00Z"))).toBe("processing-log_2026-02-01.pdf");
  });
});

describe("compliance", () => {
  it.each([
    ["a/b:c", "a_b_c_destruction-certificate.pdf"],
    ["x//y", "x_y_destruction-certificate.pdf"],
    ["C:\\\\Fälle", "C_Fälle_destruction-certificate.pdf"],
    ["Plain", "Plain_destruction-certificate.pdf"],
    ["//", "p7_destruction-certificate.pdf"],
    ["  ", "p7_destruction-certificate.pdf"],
  ])("saves the certificate of %j as %j", (name, fileName) => {
    expect(certificateFileName(name, "p7")).toBe(fileName);
  });

  const project = (id: string, name = id): Project => ({
    id,
    name,
    document_count: 0,
    has_mapping: false,
    mapping_destroyed_at: null,
  });

  it("speaks of the picked project, else the current one as listed, else the first", () => {
    const list = [project("default"), project("p2", "Listed")];
    expect(chosenProject(list, project("p2", "Stale"), "default")?.id).toBe("default");
    expect(chosenProject(list, project("p2", "Stale"), null)?.name).toBe("Listed");
    expect(chosenProject(list, project("gone"), null)?.id).toBe("gone");
    expect(chosenProject(list, null, null)?.id).toBe("default");
    expect(chosenProject([], null, null)).toBeNull();
  });
});
