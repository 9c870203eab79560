// The processing log dialog against a loopback backend whose pages fail: a failed read says so in
// the dialog and is asked again from there, and the rows already shown stay.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { ServerResponse } from "node:http";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import i18n from "@/i18n";
import type { ProcessingLogEntry } from "@/lib/api/types";
import { loopbackBackend, type LoopbackBackend } from "@/test/backend";
import type { RecordedRequest } from "@/test/loopbackServer";
import { TooltipProvider } from "@/components/ui/tooltip";
import { ProcessingLogDialog } from "./ProcessingLogDialog";
import { EMPTY_LOG_FILTER } from "./processingLog";

const backend: LoopbackBackend = loopbackBackend();
let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
  backend.server.reply("/api/processing-log/verify", { body: JSON.stringify({ status: "ok", first_broken_seq: null }) });
});
afterEach(() => vi.restoreAllMocks());

function entry(seq: number): ProcessingLogEntry {
  return { seq, operation: "project_created", created_at: "2026-01-02T10:00:00Z", project_id: null, project_name: `Case ${seq}`, document_id: null, document_filename: null, details: null };
}

/** A log of `total` entries, newest first, whose pages fail while `failing` says so. */
function serveLog(total: number, failing: (offset: number) => boolean) {
  const entries = Array.from({ length: total }, (_, i) => entry(total - i));
  backend.server.handle("/api/processing-log", (request: RecordedRequest, response: ServerResponse) => {
    const query = new URL(request.url, "http://localhost").searchParams;
    const offset = Number(query.get("offset") ?? 0);
    const limit = Number(query.get("limit") ?? 50);
    if (failing(offset)) return response.socket?.resetAndDestroy();
    response.writeHead(200, { "Content-Type": "application/json" });
    response.end(JSON.stringify({ entries: entries.slice(offset, offset + limit), total }));
  });
}

const t = (key: string, params?: Record<string, unknown>) => i18n.t(key, params);

function openDialog() {
  render(
    <TooltipProvider>
      <ProcessingLogDialog open onOpenChange={() => undefined} filter={EMPTY_LOG_FILTER} onFilterChange={() => undefined} />
    </TooltipProvider>,
  );
  return screen.getByRole("dialog");
}

describe.each(["en", "de"] as const)("a processing log read that fails (%s)", (language) => {
  beforeEach(() => i18n.changeLanguage(language));

  it("says the log could not be loaded, not that it is empty, and shows the rows once the read is tried again", async () => {
    let down = true;
    serveLog(3, () => down);
    const dialog = openDialog();
    const failure = await within(dialog).findByRole("alert");
    expect(failure.textContent).toContain(t("processingLog.loadFailed"));
    expect(within(dialog).queryByText(t("processingLog.empty"))).toBeNull();
    // No count either: nothing was read to count.
    expect(within(dialog).queryByText(t("processingLog.totalEntries", { count: 0 }))).toBeNull();
    expect(consoleError).toHaveBeenCalledWith("[processingLog.loadFailed]", expect.anything());

    down = false;
    fireEvent.click(within(failure).getByRole("button", { name: t("startup.retry") }));
    await within(dialog).findByText(t("processingLog.totalEntries", { count: 3 }));
    expect(within(dialog).getAllByRole("listitem")).toHaveLength(3);
    expect(within(dialog).queryByRole("alert")).toBeNull();
  });

  it("keeps the rows shown when the next page fails, and appends it when tried again", async () => {
    let down = false;
    serveLog(60, (offset) => down && offset > 0);
    const dialog = openDialog();
    const more = await within(dialog).findByRole("button", { name: t("processingLog.loadMore", { remaining: 10 }) });
    down = true;
    fireEvent.click(more);
    const failure = await within(dialog).findByRole("alert");
    expect(failure.textContent).toContain(t("processingLog.loadMoreFailed"));
    expect(within(dialog).getAllByRole("listitem")).toHaveLength(50);
    expect(within(dialog).getByText(t("processingLog.totalEntries", { count: 60 }))).toBeTruthy();

    down = false;
    fireEvent.click(within(failure).getByRole("button", { name: t("startup.retry") }));
    await within(dialog).findByText("Case 1");
    expect(within(dialog).getAllByRole("listitem")).toHaveLength(60);
    expect(within(dialog).queryByRole("alert")).toBeNull();
    expect(within(dialog).queryByRole("button", { name: /Load more|Weitere laden/ })).toBeNull();
  });
});

/** How many times the list was asked for the page at `offset`. */
const pageReads = (offset: number) =>
  backend.server.requests.filter((request) => {
    const query = new URL(request.url, "http://localhost");
    return query.pathname === "/api/processing-log" && Number(query.searchParams.get("offset") ?? 0) === offset;
  }).length;

describe("a processing log read that fails for a moment", () => {
  it.each([
    { what: "the first page, once", page: 0, failures: 1 },
    { what: "the first page, twice", page: 0, failures: 2 },
    { what: "the next page, once", page: 50, failures: 1 },
  ])("is asked again before the dialog calls it failed: $what", async ({ page, failures }) => {
    let failed = 0;
    serveLog(60, (offset) => offset === page && failed++ < failures);
    const dialog = openDialog();
    if (page > 0) fireEvent.click(await within(dialog).findByRole("button", { name: t("processingLog.loadMore", { remaining: 10 }) }));
    await within(dialog).findByText(page > 0 ? "Case 1" : "Case 60");
    expect(pageReads(page)).toBe(failures + 1);
    expect(within(dialog).queryByRole("alert")).toBeNull();
    expect(consoleError).not.toHaveBeenCalledWith("[processingLog.loadFailed]", expect.anything());
  });

  it("calls it failed only after the tries are spent", async () => {
    serveLog(3, () => true);
    const dialog = openDialog();
    await within(dialog).findByRole("alert");
    expect(pageReads(0)).toBe(3);
  });

  it("shows no rows of the filter before while the new filter's page is asked again", async () => {
    // The log of one project answers at once; the other's first read fails and its next is held.
    let release: () => void = () => undefined;
    let otherReads = 0;
    backend.server.handle("/api/processing-log", (request: RecordedRequest, response: ServerResponse) => {
      const projectId = new URL(request.url, "http://localhost").searchParams.get("project_id");
      const answer = (entries: ProcessingLogEntry[]) => {
        response.writeHead(200, { "Content-Type": "application/json" });
        response.end(JSON.stringify({ entries, total: entries.length }));
      };
      if (projectId !== "p2") return answer([entry(2), entry(1)]);
      if (otherReads++ === 0) return response.socket?.resetAndDestroy();
      release = () => answer([{ ...entry(7), project_name: "Other 7" }]);
    });
    const dialogFor = (projectId: string) => (
      <TooltipProvider>
        <ProcessingLogDialog open onOpenChange={() => undefined} filter={{ ...EMPTY_LOG_FILTER, projectId }} onFilterChange={() => undefined} />
      </TooltipProvider>
    );
    const { rerender } = render(dialogFor(EMPTY_LOG_FILTER.projectId));
    const dialog = screen.getByRole("dialog");
    await within(dialog).findByText("Case 2");

    rerender(dialogFor("p2"));
    // The second read is held: what shows now stays until it is answered.
    await waitFor(() => {
      expect(otherReads).toBe(2);
      expect(within(dialog).queryAllByRole("listitem")).toHaveLength(0);
    });
    expect(within(dialog).queryByText(t("processingLog.totalEntries", { count: 2 }))).toBeNull();
    expect(within(dialog).queryByRole("alert")).toBeNull();

    release();
    await within(dialog).findByText("Other 7");
    expect(within(dialog).getAllByRole("listitem")).toHaveLength(1);
    expect(within(dialog).getByText(t("processingLog.totalEntries", { count: 1 }))).toBeTruthy();
  });
});

describe("a filter changed while the log is read", () => {
  beforeEach(() => i18n.changeLanguage("en"));

  it("shows no row of the filter before while the new filter's rows are on their way, nor its count", async () => {
    const held: (() => void)[] = [];
    const all = [entry(3), entry(2), entry(1)];
    backend.server.handle("/api/processing-log", (request: RecordedRequest, response: ServerResponse) => {
      const filtered = new URL(request.url, "http://localhost").searchParams.has("operation");
      const answer = () => {
        response.writeHead(200, { "Content-Type": "application/json" });
        const entries = filtered ? [] : all;
        response.end(JSON.stringify({ entries, total: entries.length }));
      };
      if (filtered) held.push(answer);
      else answer();
    });
    const dialogWith = (filter: typeof EMPTY_LOG_FILTER) => (
      <TooltipProvider>
        <ProcessingLogDialog open onOpenChange={() => undefined} filter={filter} onFilterChange={() => undefined} />
      </TooltipProvider>
    );
    const { rerender } = render(dialogWith(EMPTY_LOG_FILTER));
    const dialog = screen.getByRole("dialog");
    await within(dialog).findByText(t("processingLog.totalEntries", { count: 3 }));

    rerender(dialogWith({ ...EMPTY_LOG_FILTER, operation: "document_uploaded" }));
    await waitFor(() => expect(held).toHaveLength(1));
    expect(within(dialog).queryAllByRole("listitem")).toHaveLength(0);
    expect(within(dialog).queryByText(t("processingLog.totalEntries", { count: 3 }))).toBeNull();
    expect(within(dialog).getByRole("status", { name: t("common.loading") })).toBeTruthy();

    held[0]!();
    await within(dialog).findByText(t("processingLog.noMatch"));
    expect(within(dialog).getByText(t("processingLog.totalEntries", { count: 0 }))).toBeTruthy();
  });
});
