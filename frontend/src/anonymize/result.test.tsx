// The result view's parts as a person uses them, against a real HTTP server on loopback and the
// shell's page bridge, whose clipboard and download reports the test plays.
import { fireEvent, render, screen, within } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { TooltipProvider } from "@/components/ui/tooltip";
import i18n from "@/i18n";
import type { AnonymizationStats, MappingEntry } from "@/lib/api/types";
import { connectTo, disconnect } from "@/test/backend";
import type { FakeBridge } from "@/test/fakeBridge";
import { startLoopbackServer, type LoopbackServer } from "@/test/loopbackServer";
import { resetStores } from "@/test/resetStores";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useDocumentStore } from "@/stores/document";
import { useProjectStore } from "@/stores/project";
import { useUIStore } from "@/stores/ui";
import { AnonymizeBar } from "./AnonymizeBar";
import { AnonymizedResult } from "./AnonymizedResult";
import { MappingPanel } from "./MappingPanel";
import { LLM_PREAMBLE } from "./preamble";
import { detectionOf } from "./testDetections";

// Rendering with real toasts and menus is slow on a busy machine; the bound only stops a hang.
vi.setConfig({ testTimeout: 20_000 });

let server: LoopbackServer;
let bridge: FakeBridge;
let clipboard: string[];

beforeAll(async () => {
  server = await startLoopbackServer();
  // The lists draw only what is in view; give their scroll boxes a size as a window would.
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(600);
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(800);
});
afterAll(async () => {
  vi.restoreAllMocks();
  await server.close();
});

beforeEach(async () => {
  resetStores();
  await i18n.changeLanguage("en");
  connectTo(server);
  bridge = window.__QUELDA__ as FakeBridge;
  server.requests.length = 0;
  clipboard = [];
  bridge.handle("plugin:clipboard-manager|write_text", (args) => void clipboard.push(String(args?.text)));
});
afterEach(disconnect);

const stats: AnonymizationStats = { total_replacements: 5, unique_entities: 3, pii_types_found: ["PERSON", "EMAIL"] };

function showResult(props: { filename?: string | null; mimeType?: string | null } = {}) {
  return render(
    <TooltipProvider>
      <AnonymizedResult
        anonymizedText={"Dear [PERSON_1],\nwrite to [EMAIL_1]."}
        documentId="doc1"
        filename={props.filename ?? "letter.final.pdf"}
        mimeType={props.mimeType === undefined ? "application/pdf" : props.mimeType}
        stats={stats}
        onBackToReview={() => undefined}
        onClear={() => undefined}
      />
      <Toaster />
    </TooltipProvider>,
  );
}

const button = (name: string | RegExp) => screen.getByRole("button", { name });

describe("AnonymizeBar", () => {
  const detections = [
    detectionOf({ status: "confirmed", confidence: 0.3 }),
    detectionOf({ confidence: 0.5 }),
    detectionOf({ confidence: 0.2 }),
    detectionOf({ status: "rejected" }),
  ];
  const bar = (list = detections, isAnonymizing = false, onAnonymize = () => undefined) =>
    render(
      <AnonymizeBar
        detections={list}
        enabledTypes={["PERSON"]}
        confidenceThreshold={0.5}
        disabledLabels={[]}
        isAnonymizing={isAnonymizing}
        onAnonymize={onAnonymize}
      />,
    );

  it("counts what will be replaced and starts anonymising", () => {
    const onAnonymize = vi.fn();
    bar(detections, false, onAnonymize);
    expect(screen.getByText(/PII detections ready/).parentElement?.textContent).toBe(
      "2 PII detections ready (1 confirmed, 1 pending) · 1 rejected",
    );
    fireEvent.click(button("Anonymize"));
    expect(onAnonymize).toHaveBeenCalledOnce();
  });

  it("cannot start with nothing ready, and shows the work instead of the button while it runs", () => {
    const { unmount } = bar([detectionOf({ status: "rejected" }), detectionOf({ confidence: 0.1 })]);
    expect(screen.getByText(/PII detections ready/).parentElement?.textContent).toBe("0 PII detections ready · 1 rejected");
    expect((button("Anonymize") as HTMLButtonElement).disabled).toBe(true);
    unmount();
    bar(detections, true);
    expect(screen.getByRole("status").textContent).toContain("Anonymizing: replacing detected data");
    expect(screen.queryByRole("button", { name: "Anonymize" })).toBeNull();
  });
});

describe("AnonymizedResult", () => {
  it("shows the counts and the text with its placeholders marked", () => {
    const { container } = showResult();
    expect(screen.getByRole("heading").textContent).toBe("Anonymized · 5 replacements · 3 entities");
    expect([...container.querySelectorAll("mark")].map((m) => m.textContent)).toEqual(["[PERSON_1]", "[EMAIL_1]"]);
  });

  it("copies for a language model with the preamble, and offers the way to De-Anonymize until closed", async () => {
    showResult();
    expect(screen.queryByRole("button", { name: "Open De-Anonymize" })).toBeNull();
    fireEvent.click(button("Copy for LLM"));
    await screen.findByText("Copied! Paste into your AI tool, then come back to de-anonymize.");
    expect(clipboard).toEqual([`${LLM_PREAMBLE}Dear [PERSON_1],\nwrite to [EMAIL_1].`]);
    expect(useUIStore.getState().hasCopiedForLLM).toBe(true);
    fireEvent.click(button("Close"));
    expect(screen.queryByRole("button", { name: "Open De-Anonymize" })).toBeNull();
  });

  it("opens De-Anonymize from the hint after a plain copy", async () => {
    showResult();
    fireEvent.click(button("Copy"));
    await screen.findByText("Copied anonymized text to clipboard");
    expect(clipboard).toEqual(["Dear [PERSON_1],\nwrite to [EMAIL_1]."]);
    fireEvent.click(await screen.findByRole("button", { name: "Open De-Anonymize" }));
    expect(useUIStore.getState()).toMatchObject({ activeTab: "deanonymize", roundTripBridgeSeen: true });
  });

  it("reports a refused clipboard and starts no round trip", async () => {
    bridge.handle("plugin:clipboard-manager|write_text", () => {
      throw new Error("refused");
    });
    vi.stubGlobal("navigator", { clipboard: { writeText: () => Promise.reject(new Error("refused")) } });
    try {
      showResult();
      fireEvent.click(button("Copy for LLM"));
      await screen.findByText("Failed to copy to clipboard");
      expect(useUIStore.getState().hasCopiedForLLM).toBe(false);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("exports the pdf under its own name and shows only the redacted-scan notice of the two layout ones", async () => {
    server.reply("/api/documents/doc1/export", {
      body: "%PDF",
      headers: {
        "Content-Type": "application/pdf",
        "Content-Disposition": 'attachment; filename="../server-name.pdf"',
        "X-Quelda-Redacted-Scan": "1",
        "X-Quelda-Layout-Adjusted": "1",
      },
    });
    showResult();
    fireEvent.click(button(".pdf"));
    await screen.findByText("Saved anonymized .pdf");
    expect(bridge.downloads).toEqual(["letter.final_anonymized.pdf"]);
    expect(server.requests.map((r) => r.url)).toEqual(["/api/documents/doc1/export?format=pdf"]);
    expect(server.requests[0].headers["x-quelda-token"]).toBe("test-token");
    expect(screen.getByText(/exported as images with the detected data blacked out/)).toBeTruthy();
    expect(screen.queryByText(/Some lines of the PDF were adjusted/)).toBeNull();
    expect((button(".pdf") as HTMLButtonElement).disabled).toBe(false);
  });

  it("tells of a file the shell could not write, and never that it was saved", async () => {
    bridge.failDownloads = "No space left on device";
    showResult({ mimeType: null, filename: null });
    fireEvent.click(button(".txt"));
    await screen.findByText("Failed to export .txt");
    expect(screen.queryByText("Saved anonymized .txt")).toBeNull();
  });

  it("names the copy button when an export is blocked for safety", async () => {
    server.reply("/api/documents/doc1/export", {
      status: 422,
      body: JSON.stringify({ detail: "x", error_code: "REDACTION_VERIFICATION_FAILED" }),
    });
    showResult();
    fireEvent.click(button(".pdf"));
    await screen.findByText(/Export blocked/);
    expect(screen.getByText(/Export blocked/).textContent).toContain('Use "Copy" instead');
    expect(bridge.downloads).toEqual([]);
  });

  it("keeps the .docx export of a document read by text recognition switched off", () => {
    useDocumentStore.setState({ extractionMethod: "ocr+layout" });
    showResult({ mimeType: "application/vnd.openxmlformats-officedocument.wordprocessingml.document" });
    expect((button(".docx") as HTMLButtonElement).disabled).toBe(true);
    expect((button(".txt") as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("MappingPanel", () => {
  const mapping: MappingEntry[] = [
    { placeholder: "[EMAIL_1]", original_text: "ann@example.org", pii_type: "EMAIL", occurrences: 1 },
    { placeholder: "[PERSON_1]", original_text: "Ann Meyer", pii_type: "PERSON", occurrences: 2 },
    { placeholder: "[PERSON_2]", original_text: "Bob Stein", pii_type: "PERSON", occurrences: 1 },
  ];
  const panel = (entries = mapping) =>
    render(
      <TooltipProvider>
        <MappingPanel mapping={entries} stats={stats} />
        <Toaster />
      </TooltipProvider>,
    );

  it("groups the entries, larger groups first, and folds a group away", () => {
    panel();
    const groups = screen.getAllByRole("button", { expanded: true });
    expect(groups.map((g) => g.textContent)).toEqual(["Person(2)", "Email(1)"]);
    expect(screen.getByText("Ann Meyer").parentElement?.textContent).toBe("[PERSON_1]←Ann Meyer(2x)");
    expect(screen.getByText("Bob Stein").parentElement?.textContent).toBe("[PERSON_2]←Bob Stein");
    fireEvent.click(groups[0]);
    expect(screen.queryByText("Ann Meyer")).toBeNull();
    expect(screen.getByText("ann@example.org")).toBeTruthy();
    expect(screen.getByText("3 entries")).toBeTruthy();
  });

  it("shows the empty text and cannot export an empty mapping", () => {
    panel([]);
    expect(screen.getByText("No mappings generated yet.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Export" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ["json", "de-DE", "lang=de", null, "Mapping exported as JSON."],
    ["csv", "en", "lang=en", null, "Mapping exported as CSV."],
    ["json", "en", "lang=en", "MAPPING_NOT_FOUND", "No mapping exists for this project yet."],
    ["json", "en", "lang=en", "KEY_RECOVERY_REQUIRED", /Restore your key backup/],
    ["csv", "en", "lang=en", "DISK_FULL", "Mapping export failed."],
  ] as const)("exports the mapping as %s with the interface in %s (%s), answer code %s", async (format, language, lang, code, toastText) => {
    await i18n.changeLanguage(language);
    useProjectStore.setState({
      currentProject: { id: "p1", name: "Client: A/B", document_count: 1, has_mapping: true, mapping_destroyed_at: null },
    });
    useAnonymizationStore.setState({ projectId: "p1" });
    server.reply(
      "/api/projects/p1/mapping/export",
      code ? { status: 404, body: JSON.stringify({ detail: "x", error_code: code }) } : { body: "{}" },
    );
    panel();
    const trigger = screen.getByRole("button", { name: language === "en" ? "Export" : i18n.t("exportMapping.export") });
    fireEvent.pointerDown(trigger, { button: 0, pointerType: "mouse" });
    fireEvent.click(within(await screen.findByRole("menu")).getByRole("menuitem", { name: i18n.t(`exportMapping.${format}`) }));
    // The German table has its own texts; the English ones stand for what each outcome says.
    await screen.findByText(language === "en" ? toastText : i18n.t("exportMapping.downloaded", { format: "JSON" }));
    expect(server.requests.at(-1)?.url).toBe(`/api/projects/p1/mapping/export?format=${format}&${lang}`);
    expect(bridge.downloads).toEqual(code ? [] : [`Client_ A_B_mapping.${format}`]);
  });
});
