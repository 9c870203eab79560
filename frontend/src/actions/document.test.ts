import { beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import type { Detection, DocumentRecord } from "@/lib/api/types";
import { json, loopbackBackend } from "@/test/backend";
import type { LoopbackServer } from "@/test/loopbackServer";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useDetectionStore } from "@/stores/detection";
import { failureText } from "@/lib/api/failureText";
import { useDocumentStore } from "@/stores/document";
import { useProjectStore } from "@/stores/project";
import { useSettingsStore } from "@/stores/settings";
import { useUIStore } from "@/stores/ui";
import { anonymize } from "./anonymization";
import { loadDocument, loadSample, pasteText } from "./document";
import { WAIT_BOUND_MS } from "@/test/waitBound";

const toastInfo = vi.hoisted(() => vi.fn());
vi.mock("sonner", () => ({ toast: { info: toastInfo } }));

const record = (extra: Partial<DocumentRecord> = {}): DocumentRecord => ({
  id: "doc1",
  text: "Ann Meyer",
  filename: "pasted-text.txt",
  mime_type: "text/plain",
  char_count: 9,
  status: "uploaded",
  ...extra,
});

const detection: Detection = {
  id: "d1",
  start: 0,
  end: 3,
  text: "Ann",
  pii_type: "PERSON",
  confidence: 0.9,
  source: "ner",
  status: "pending",
};

const backend = loopbackBackend();
let server: LoopbackServer;
beforeEach(() => {
  server = backend.server;
  toastInfo.mockClear();
});

const doc = () => useDocumentStore.getState();
const paths = () => server.requests.map((r) => `${r.method} ${r.url}`);

describe("loading a new document", () => {
  it("pastes into the current project, resets the previous document and shows the round-trip guide", async () => {
    useProjectStore.setState({ currentProject: { id: "p1", name: "P", document_count: 0, has_mapping: false, mapping_destroyed_at: null } });
    useDetectionStore.setState({ detections: [detection] });
    useAnonymizationStore.setState({ anonymizedText: "[PERSON_1]" });
    useUIStore.setState({ hasCopiedForLLM: true });
    server.reply("/api/documents/paste", json(record({ page_count: undefined })));
    await pasteText("Ann Meyer", "pasted-text.txt");
    expect(JSON.parse(server.requests[0].body.toString())).toEqual({ text: "Ann Meyer", filename: "pasted-text.txt", project_id: "p1" });
    expect(doc()).toMatchObject({ id: "doc1", status: "loaded", pageCount: null, warnings: [], extractionMethod: null });
    expect(useDetectionStore.getState().detections).toEqual([]);
    expect(useAnonymizationStore.getState().anonymizedText).toBeNull();
    expect(useUIStore.getState()).toMatchObject({ hasCopiedForLLM: false, roundTripGuideVisible: true });
  });

  it("shows no guide after a paste once the guide was completed, nor after a sample", async () => {
    useSettingsStore.setState({ roundTripGuideCompleted: true });
    server.reply("/api/documents/paste", json(record()));
    await pasteText("x");
    expect(useUIStore.getState().roundTripGuideVisible).toBe(false);
    useSettingsStore.setState({ roundTripGuideCompleted: false });
    server.reply("/api/documents/sample", json(record()));
    await loadSample("de");
    expect(useUIStore.getState().roundTripGuideVisible).toBe(false);
  });

  it("drops the answer of a paste that a later document overtook", async () => {
    let answerPaste!: () => void;
    server.handle("/api/documents/paste", (_request, response) => {
      answerPaste = () => response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(record({ id: "late", text: "Late" })));
    });
    const paste = pasteText("Late");
    await vi.waitFor(() => expect(answerPaste).toBeDefined(), { timeout: WAIT_BOUND_MS });
    server.reply("/api/documents/doc1", json(record()));
    await loadDocument("doc1");
    answerPaste();
    await paste;
    expect(doc()).toMatchObject({ id: "doc1", text: "Ann Meyer", status: "loaded" });
    expect(useUIStore.getState().roundTripGuideVisible).toBe(false);
  });

  it.each([
    [{ status: 422, body: JSON.stringify({ detail: "PDF locked", error_code: "PASSWORD_PROTECTED" }) }, "This PDF is password-protected. Please remove the password and try again."],
    [{ status: 422, body: JSON.stringify({ detail: "Odd failure", error_code: "NEW_CODE" }) }, "The text could not be loaded. Please try again."],
    [{ status: 500, body: "" }, "The text could not be loaded. Please try again."],
  ])("reports a failed paste as %j", async (reply, text) => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    onTestFinished(() => quiet.mockRestore());
    server.reply("/api/documents/paste", reply);
    await pasteText("x");
    expect(doc()).toMatchObject({ status: "error", error: text });
  });
});

describe("opening a stored document", () => {
  it("asks for no detections when the document was only uploaded", async () => {
    server.reply("/api/documents/doc1", json(record({ status: "uploaded" })));
    await loadDocument("doc1");
    expect(paths()).toEqual(["GET /api/documents/doc1"]);
    expect(doc().status).toBe("loaded");
  });

  it("leaves the detection store idle when a detected document has no detections", async () => {
    server.reply("/api/documents/doc1", json(record({ status: "detected" })));
    server.reply("/api/documents/doc1/detections", json([]));
    await loadDocument("doc1");
    expect(useDetectionStore.getState()).toMatchObject({ stage: "idle", stageMessage: "", detections: [] });
  });

  it("restores detections, run inputs and the anonymised text", async () => {
    const inputs = { language: "de", depth: "fast", ruleSig: "r1,r2" };
    server.reply("/api/documents/doc1", json(record({ status: "anonymized", detection_inputs: inputs as DocumentRecord["detection_inputs"] })));
    server.reply("/api/documents/doc1/detections", json([detection]));
    server.reply("/api/documents/doc1/anonymized", json({ anonymized_text: "[PERSON_1] Meyer", mapping: [], clusters: [], stats: null, project_id: "p1" }));
    await loadDocument("doc1");
    await vi.waitFor(() => expect(useAnonymizationStore.getState().anonymizedText).toBe("[PERSON_1] Meyer"), { timeout: WAIT_BOUND_MS });
    expect(useDetectionStore.getState()).toMatchObject({ stage: "complete", detectionsCount: 1, durationMs: 0, detectedInputs: inputs });
    expect(toastInfo).not.toHaveBeenCalled();
  });

  it.each([
    ["ANONYMIZATION_STALE", "This document changed since it was anonymized. Re-run Anonymize to refresh the output."],
    ["MAPPING_NOT_FOUND", "The anonymization mapping for this document couldn't be loaded. Re-run Anonymize to continue."],
  ])("tells the user when the anonymised text fails with %s", async (code, text) => {
    server.reply("/api/documents/doc1", json(record({ status: "anonymized" })));
    server.reply("/api/documents/doc1/detections", json([]));
    server.reply("/api/documents/doc1/anonymized", { status: 409, body: JSON.stringify({ detail: "x", error_code: code }) });
    await loadDocument("doc1");
    await vi.waitFor(() => expect(toastInfo).toHaveBeenCalledWith(text), { timeout: WAIT_BOUND_MS });
  });

  it("keeps the copied fields when the detections fail to load", async () => {
    server.reply("/api/documents/doc1", json(record({ status: "detected" })));
    server.reply("/api/documents/doc1/detections", { status: 500, body: "" });
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    onTestFinished(() => quiet.mockRestore());
    await loadDocument("doc1");
    expect(doc()).toMatchObject({ status: "error", error: "The document could not be opened. Please try again.", text: "Ann Meyer" });
  });
});

describe("failureText", () => {
  it("falls back to the load-failure text when the error says nothing", () => {
    expect(failureText(new Error(""), "apiErrors.sampleFailed")).toBe(
      "The sample document could not be loaded. Please try again.",
    );
  });
});

describe("anonymisation store", () => {
  it("sends the review threshold and labels and reports an error text", async () => {
    useDocumentStore.setState({ id: "doc1", status: "loaded" });
    useDetectionStore.setState({ confidenceThreshold: 0.6, disabledLabels: ["Case"] });
    server.reply("/api/documents/doc1/anonymize", { status: 500, body: JSON.stringify({ detail: "Backend broke" }) });
    expect(await anonymize("doc1", ["PERSON"])).toBe("error");
    expect(JSON.parse(server.requests.at(-1)!.body.toString())).toEqual({
      enabled_types: ["PERSON"],
      confidence_threshold: 0.6,
      disabled_labels: ["Case"],
    });
    expect(useAnonymizationStore.getState()).toMatchObject({ isAnonymizing: false, error: "Backend broke" });
  });
});

describe("UI store", () => {
  it("marks the bridge seen only when De-Anonymize opens after a copy", () => {
    const ui = () => useUIStore.getState();
    ui().setActiveTab("deanonymize");
    expect(ui().roundTripBridgeSeen).toBe(false);
    ui().markCopiedForLLM();
    ui().setActiveTab("settings");
    expect(ui().roundTripBridgeSeen).toBe(false);
    ui().setActiveTab("deanonymize");
    ui().setActiveTab("anonymize");
    expect(ui().roundTripBridgeSeen).toBe(true);
  });
});
