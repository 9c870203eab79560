// The mapping destruction in the Compliance section against a loopback backend: its result says
// what an earlier export leaves within reach, and a project deleted meanwhile leaves the screen.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { toast, Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import i18n from "@/i18n";
import type { Project } from "@/lib/api/types";
import { json, loopbackBackend } from "@/test/backend";
import type { RecordedRequest } from "@/test/loopbackServer";
import { TooltipProvider } from "@/components/ui/tooltip";
import { useProjectStore } from "@/stores/project";
import { ComplianceSection } from "./ComplianceSection";

const backend = loopbackBackend();

const project = (id: string, name: string, extra: Partial<Project> = {}): Project => ({
  id,
  name,
  document_count: 1,
  has_mapping: true,
  mapping_destroyed_at: null,
  ...extra,
});
const theCase = project("p1", "Case");
const other = project("p2", "Other");

const t = (key: string, params?: Record<string, unknown>) => i18n.t(key, params);

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(window, "confirm").mockReturnValue(true);
  const { server } = backend;
  server.reply("/api/projects/p1/mapping", json({ entry_count: 3 }));
  server.reply("/api/projects/p1/mapping/destroy", json({ placeholders_destroyed: 3, affected_documents: 1 }));
  server.reply("/api/projects/p1/documents", json([]));
  server.reply("/api/projects/p2/documents", json([]));
  useProjectStore.setState({ projects: [theCase, other], currentProject: theCase });
});
afterEach(() => {
  vi.restoreAllMocks();
  toast.dismiss();
});

/** The log holds `exports` exports of p1's mapping. */
function serveExports(exports: number) {
  backend.server.handle("/api/processing-log", (request: RecordedRequest, response) => {
    const operation = new URL(request.url, "http://localhost").searchParams.get("operation");
    const total = operation === "mapping_exported" ? exports : 0;
    response.writeHead(200, { "Content-Type": "application/json" });
    response.end(JSON.stringify({ entries: [], total }));
  });
}

function renderSection() {
  render(
    <TooltipProvider>
      <ComplianceSection />
      <Toaster />
    </TooltipProvider>,
  );
}

/** Destroys p1's mapping, once the dialog warned of the exports when there were any. */
async function destroyCase(exported = false): Promise<HTMLElement> {
  fireEvent.click(await screen.findByRole("button", { name: t("destroyMapping.action") }));
  const dialog = await screen.findByRole("dialog", { name: new RegExp(t("destroyMapping.title", { name: "Case" })) });
  if (exported) await within(dialog).findByText(t("destroyMapping.consequenceExported"));
  fireEvent.change(within(dialog).getByPlaceholderText("Case"), { target: { value: "Case" } });
  fireEvent.click(within(dialog).getByRole("button", { name: t("destroyMapping.confirmButton") }));
  return dialog;
}

describe.each([
  {
    exports: 0,
    en: "3 entries were irreversibly deleted. 1 anonymized document is now truly anonymized.",
    de: "3 Einträge wurden unwiderruflich gelöscht. 1 anonymisiertes Dokument ist jetzt echt anonymisiert.",
  },
  {
    exports: 2,
    en: "3 entries were irreversibly deleted. 1 anonymized document can no longer be re-identified with Quelda. Exported copies of the mapping still re-identify it until you delete them.",
    de: "3 Einträge wurden unwiderruflich gelöscht. 1 anonymisiertes Dokument lässt sich mit Quelda nicht mehr re-identifizieren. Exportierte Kopien der Zuordnungstabelle re-identifizieren es weiterhin, bis Sie sie löschen.",
  },
])("the result of a destruction with $exports exports of the mapping before", ({ exports, en, de }) => {
  it.each([["en" as const], ["de" as const]])("says what is now anonymized in %s", async (language) => {
    await i18n.changeLanguage(language);
    serveExports(exports);
    renderSection();
    await destroyCase(exports > 0);
    const done = await screen.findByRole("dialog", { name: t("destroyMapping.doneTitle") });
    await within(done).findByText({ en, de }[language]);
  });
});

describe("a project deleted while the section still showed it", () => {
  it.each([
    { what: "the destruction", refused: "/api/projects/p1/mapping/destroy", act: destroyCase },
    {
      what: "the dialog's first read",
      refused: "/api/projects/p1/mapping",
      act: async () => fireEvent.click(await screen.findByRole("button", { name: t("destroyMapping.action") })),
    },
  ])("is refused at $what: the dialog closes, says the project is gone and the section goes on with the projects left", async ({ refused, act }) => {
    serveExports(0);
    backend.server.reply(refused, {
      status: 404,
      body: JSON.stringify({ detail: "The project does not exist.", error_code: "PROJECT_NOT_FOUND" }),
    });
    backend.server.reply("/api/projects", json([other]));
    renderSection();
    await act();
    await screen.findByText(t("destroyMapping.projectGone"));
    await waitFor(() => expect(useProjectStore.getState().projects).toEqual([other]));
    expect(useProjectStore.getState().currentProject?.id).toBe("p2");
    // No dialog goes on with the project that is left, and nothing asks to try again.
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.queryByText(t("destroyMapping.failed"))).toBeNull();
  });
});
