// Detections of the loaded document, the state of its detection run and the review filters.
import { create } from "zustand";
import i18n from "@/i18n";
import type { Detection, DetectionInputs, DetectionStatus, StreamedDetection } from "@/lib/api/types";
import { ALL_PII_TYPES } from "@/lib/pii";
import { OrderedSpans, overlapsMoreThanHalf, type Span } from "@/lib/spans";
import { noteListChange } from "@/lib/detectionChanges";

export type ViewMode = "original" | "anonymized";

export interface RunWarning {
  reason: string;
  message: string;
}

export interface PendingSelection {
  start: number;
  end: number;
  text: string;
  anchorX: number;
  anchorY: number;
}

interface DetectionFields {
  detections: Detection[];
  /** The list holds streamed detections the backend has not stored under their ids yet. */
  provisional: boolean;
  /** The run completed but its stored list could not be read: the review waits for a retry. */
  storedListFailed: boolean;
  /**
   * Which list the detections belong to: it changes when a new run or document takes the place of
   * the one shown, not on a decision, nor when a run's stored list replaces its streamed one.
   */
  listGeneration: number;
  isDetecting: boolean;
  stage: string;
  stageMessage: string;
  detectionsCount: number;
  error: string | null;
  durationMs: number | null;
  warnings: RunWarning[];
  confidenceThreshold: number;
  enabledTypes: string[];
  disabledLabels: string[];
  detectedInputs: DetectionInputs | null;
  viewMode: ViewMode;
  pendingSelection: PendingSelection | null;
}

/** What a cleared review starts from: the user's saved defaults. */
export interface ReviewDefaults {
  threshold: number;
  piiTypes: string[];
}

interface DetectionState extends DetectionFields {
  _reset: (defaults: ReviewDefaults) => void;
  setConfidenceThreshold: (value: number) => void;
  togglePiiType: (type: string) => void;
  setAllTypesEnabled: (on: boolean) => void;
  setEnabledTypes: (types: string[]) => void;
  setDetectedInputs: (inputs: DetectionInputs | null) => void;
  toggleLabel: (label: string) => void;
  setViewMode: (mode: ViewMode) => void;
  setPendingSelection: (selection: PendingSelection | null) => void;
  dismissWarnings: () => void;
  _setDetecting: (on: boolean) => void;
  _setStage: (stage: string, message: string) => void;
  _addDetections: (stage: string, batch: StreamedDetection[]) => void;
  /** Several batches in arrival order, each under the overlap rule, written to the store at once. */
  _addDetectionBatches: (batches: StreamedDetection[][]) => void;
  _setComplete: (count: number, durationMs: number) => void;
  _setError: (message: string) => void;
  _addWarning: (warning: RunWarning) => void;
  _replaceDetections: (detections: Detection[]) => void;
  _setStoredListFailed: (failed: boolean) => void;
  _updateDetection: (id: string, patch: Partial<Detection>) => void;
  _addDetection: (detection: Detection) => void;
  _bulkUpdateStatus: (ids: string[], status: DetectionStatus) => void;
}

const initialFields: DetectionFields = {
  detections: [],
  provisional: false,
  storedListFailed: false,
  listGeneration: 0,
  isDetecting: false,
  stage: "idle",
  stageMessage: "",
  detectionsCount: 0,
  error: null,
  durationMs: null,
  warnings: [],
  confidenceThreshold: 0.5,
  enabledTypes: [...ALL_PII_TYPES],
  disabledLabels: [],
  detectedInputs: null,
  viewMode: "original",
  pendingSelection: null,
};

// Streamed detections carry a page-wide local id until the stored list replaces them.
let localIdCounter = 0;

/** Provisional detections carry ids the backend does not know until the run completes. */
export function isProvisionalDetection(detection: { id: string }): boolean {
  return detection.id.startsWith("local-");
}

function provisional(streamed: StreamedDetection): Detection {
  localIdCounter += 1;
  return { ...streamed, id: `local-${localIdCounter}`, status: "pending" };
}

function spanOf(detection: { start: number; end: number; original_start?: number; original_end?: number }): Span {
  return { start: detection.original_start ?? detection.start, end: detection.original_end ?? detection.end };
}

/** A streamed detection is dropped when it covers strictly more than half of the shorter span. */
export function overlapsStored(candidate: StreamedDetection, stored: Detection): boolean {
  return overlapsMoreThanHalf(spanOf(candidate), spanOf(stored));
}

// The spans of the stored list, ordered, for the list they were built from. Any other write of the
// list (reset, replacement, a review change) makes the next batch rebuild it.
let indexed: { list: Detection[]; spans: OrderedSpans } | null = null;

function spansOf(list: Detection[]): OrderedSpans {
  if (indexed?.list !== list) indexed = { list, spans: OrderedSpans.from(list.map(spanOf)) };
  return indexed.spans;
}

export const useDetectionStore = create<DetectionState>()((set, get) => ({
  ...initialFields,

  _reset: ({ threshold, piiTypes }) =>
    set({
      ...initialFields,
      listGeneration: get().listGeneration + 1,
      confidenceThreshold: threshold,
      enabledTypes: piiTypes.length > 0 ? [...piiTypes] : [...ALL_PII_TYPES],
    }),
  setConfidenceThreshold: (value) => set({ confidenceThreshold: value }),
  togglePiiType: (type) => {
    const { enabledTypes } = get();
    set({
      enabledTypes: enabledTypes.includes(type) ? enabledTypes.filter((t) => t !== type) : [...enabledTypes, type],
    });
  },
  setAllTypesEnabled: (on) => set({ enabledTypes: on ? [...ALL_PII_TYPES] : [] }),
  setEnabledTypes: (types) => set({ enabledTypes: [...types] }),
  setDetectedInputs: (inputs) => set({ detectedInputs: inputs }),
  toggleLabel: (label) => {
    const { disabledLabels } = get();
    set({
      disabledLabels: disabledLabels.includes(label)
        ? disabledLabels.filter((l) => l !== label)
        : [...disabledLabels, label],
    });
  },
  setViewMode: (mode) => set({ viewMode: mode }),
  setPendingSelection: (selection) => set({ pendingSelection: selection }),
  dismissWarnings: () => set({ warnings: [] }),

  _setDetecting: (on) => set({ isDetecting: on }),
  _setStage: (stage, message) => set({ stage, stageMessage: message }),
  _addDetections: (_stage, batch) => get()._addDetectionBatches([batch]),
  _addDetectionBatches: (batches) => {
    const stored = get().detections;
    const spans = spansOf(stored);
    const added: Detection[] = [];
    for (const batch of batches) {
      // Tested against what was stored before this batch only, so two overlapping members of one
      // batch are both kept.
      const kept = batch.filter((candidate) => !spans.overlapsAny(spanOf(candidate)));
      spans.insertAll(kept.map(spanOf));
      for (const detection of kept) added.push(provisional(detection));
    }
    if (added.length === 0) return;
    const detections = stored.concat(added);
    indexed = { list: detections, spans };
    // The figures kept over the list (counts, labels, the text's paragraph lists) take in the
    // batch's records alone instead of walking the whole list again on every frame of a run.
    noteListChange(detections, stored, [], added);
    set({ detections, provisional: true, detectionsCount: get().detectionsCount + added.length });
  },
  _setComplete: (count, durationMs) =>
    set({
      isDetecting: false,
      stage: "complete",
      stageMessage: i18n.t("detection.stages.detection_complete", { count }),
      detectionsCount: count,
      durationMs,
    }),
  _setError: (message) => set({ isDetecting: false, stage: "error", stageMessage: message, error: message }),
  _addWarning: (warning) => {
    const { warnings } = get();
    if (!warnings.some((w) => w.reason === warning.reason)) set({ warnings: [...warnings, warning] });
  },
  _replaceDetections: (detections) => set({ detections, provisional: false, storedListFailed: false, detectionsCount: detections.length }),
  _setStoredListFailed: (failed) => set({ storedListFailed: failed }),
  _updateDetection: (id, patch) => {
    const before = get().detections;
    const at = before.findIndex((d) => d.id === id);
    if (at < 0) return;
    const detections = before.slice();
    const changed = { ...before[at]!, ...patch };
    detections[at] = changed;
    noteListChange(detections, before, [before[at]!], [changed]);
    set({ detections });
  },
  _addDetection: (detection) => {
    const before = get().detections;
    // A record the list holds already (the stored list may have brought it first) is counted once.
    if (before.some((d) => d.id === detection.id)) return get()._updateDetection(detection.id, detection);
    const detections = [...before, detection];
    noteListChange(detections, before, [], [detection]);
    set({ detections, detectionsCount: get().detectionsCount + 1 });
  },
  _bulkUpdateStatus: (ids, status) => {
    const chosen = new Set(ids);
    const before = get().detections;
    const removed: Detection[] = [];
    const added: Detection[] = [];
    const detections = before.map((d) => {
      if (!chosen.has(d.id) || d.status === status) return d;
      const changed = { ...d, status };
      removed.push(d);
      added.push(changed);
      return changed;
    });
    if (added.length === 0) return;
    noteListChange(detections, before, removed, added);
    set({ detections });
  },
}));
