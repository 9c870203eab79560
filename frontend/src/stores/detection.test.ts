import { beforeEach, describe, expect, it } from "vitest";
import type { Detection, StreamedDetection } from "@/lib/api/types";
import { ALL_PII_TYPES } from "@/lib/pii";
import { resetStores } from "@/test/resetStores";
import { clearDetections } from "@/actions/detection";
import { useDetectionStore } from "./detection";
import { useSettingsStore } from "./settings";

const streamed = (start: number, end: number, extra: Partial<StreamedDetection> = {}): StreamedDetection => ({
  start,
  end,
  text: "x".repeat(end - start),
  pii_type: "PERSON",
  confidence: 0.8,
  source: "ner",
  ...extra,
});

const stored = (id: string, start: number, end: number, extra: Partial<Detection> = {}): Detection => ({
  ...streamed(start, end),
  id,
  status: "confirmed",
  ...extra,
});

const store = () => useDetectionStore.getState();

beforeEach(resetStores);

describe("streamed batches", () => {
  it.each([
    ["covering exactly half of the shorter span", streamed(5, 15), true],
    ["covering more than half", streamed(4, 14), false],
    ["touching at the end", streamed(10, 20), true],
    ["identical", streamed(0, 10), false],
    ["empty", streamed(3, 3), true],
  ])("keeps a detection %s: %s", (_case, candidate, kept) => {
    store()._replaceDetections([stored("d1", 0, 10)]);
    store()._addDetections("ner", [candidate]);
    expect(store().detections).toHaveLength(kept ? 2 : 1);
    expect(store().detectionsCount).toBe(kept ? 2 : 1);
  });

  it("tests against the spans before normalisation when present", () => {
    store()._replaceDetections([stored("d1", 0, 10, { original_start: 100, original_end: 110 })]);
    store()._addDetections("ner", [streamed(0, 10, { original_start: 200, original_end: 210 })]);
    store()._addDetections("ner", [streamed(50, 60, { original_start: 101, original_end: 109 })]);
    expect(store().detections.map((d) => d.original_start)).toEqual([100, 200]);
  });

  it("keeps two overlapping detections of one batch and gives them pending local ids", () => {
    store()._addDetections("patterns", [streamed(0, 10), streamed(0, 10)]);
    const [first, second] = store().detections;
    expect(store().detections).toHaveLength(2);
    expect(first.id).toMatch(/^local-\d+$/);
    expect(Number(second.id.slice(6))).toBe(Number(first.id.slice(6)) + 1);
    expect(first.status).toBe("pending");
  });

  it("drops a second batch reporting the same span", () => {
    store()._addDetections("patterns", [streamed(0, 10)]);
    store()._addDetections("ner", [streamed(0, 10)]);
    expect(store().detections).toHaveLength(1);
  });
});

describe("run state", () => {
  it("completes with the count message", () => {
    store()._setDetecting(true);
    store()._setComplete(3, 1200);
    expect(store()).toMatchObject({
      isDetecting: false,
      stage: "complete",
      stageMessage: "Detection complete: 3 found.",
      detectionsCount: 3,
      durationMs: 1200,
    });
  });

  it("keeps one warning per reason", () => {
    store()._addWarning({ reason: "slm_low_memory", message: "a" });
    store()._addWarning({ reason: "slm_low_memory", message: "b" });
    store()._addWarning({ reason: "model_unavailable", message: "" });
    expect(store().warnings.map((w) => w.message)).toEqual(["a", ""]);
  });

  it("updates the status of chosen detections only", () => {
    store()._replaceDetections([stored("a", 0, 1, { status: "pending" }), stored("b", 2, 3, { status: "pending" })]);
    store()._bulkUpdateStatus(["b"], "rejected");
    store()._updateDetection("a", { pii_type: "EMAIL" });
    expect(store().detections.map((d) => [d.pii_type, d.status])).toEqual([
      ["EMAIL", "pending"],
      ["PERSON", "rejected"],
    ]);
  });

  it("counts a record added by hand once when the stored list brought it first", () => {
    const marked = stored("m", 5, 8, { source: "manual", status: "confirmed" });
    store()._replaceDetections([stored("a", 0, 1), marked]);
    store()._addDetection({ ...marked });
    expect(store().detections.map((d) => d.id)).toEqual(["a", "m"]);
    expect(store().detectionsCount).toBe(2);
  });

  it("names a new list when a run or document starts, not when its stored list comes in or on a decision", () => {
    const generations = [store().listGeneration];
    clearDetections();
    generations.push(store().listGeneration);
    store()._addDetections("ner", [streamed(0, 2)]);
    store()._replaceDetections([stored("a", 0, 2)]);
    store()._bulkUpdateStatus(["a"], "confirmed");
    store()._replaceDetections([stored("a", 0, 2, { status: "rejected" })]);
    generations.push(store().listGeneration);
    clearDetections();
    generations.push(store().listGeneration);
    expect(generations).toEqual([0, 1, 1, 2]);
  });
});

describe("review filters", () => {
  it("resets to the user's defaults, or all types when the default list is empty", () => {
    useSettingsStore.setState({ defaultThreshold: 0.7, defaultPiiTypes: ["EMAIL"] });
    store().setConfidenceThreshold(0.2);
    clearDetections();
    expect(store().confidenceThreshold).toBe(0.7);
    expect(store().enabledTypes).toEqual(["EMAIL"]);
    useSettingsStore.setState({ defaultPiiTypes: [] });
    clearDetections();
    expect(store().enabledTypes).toEqual(ALL_PII_TYPES);
  });

  it("toggles types and labels", () => {
    store().setAllTypesEnabled(false);
    store().togglePiiType("IBAN");
    store().togglePiiType("EMAIL");
    store().togglePiiType("IBAN");
    expect(store().enabledTypes).toEqual(["EMAIL"]);
    store().toggleLabel("Case");
    expect(store().disabledLabels).toEqual(["Case"]);
    store().toggleLabel("Case");
    expect(store().disabledLabels).toEqual([]);
  });
});
