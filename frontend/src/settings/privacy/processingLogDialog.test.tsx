// The processing log dialog against a loopback backend whose pages fail: a failed read says so in
// the dialog and is asked again from there, and the rows already shown stay.
import { fireEvent, render, screen, within } from "@testing-library/react";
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
