// The detection run: one streamed request per run, at most one run in the whole page. The run
// fills the detection store as events arrive and, at completion, swaps the provisional detections
// for the backend's stored list.
import { toast } from "sonner";
import { clearDetections, reviewWritesSettled } from "@/actions/detection";
import { abortDetection, currentRun, setCurrentRun, type DetectionRun as Run } from "@/actions/detectionRun";
import i18n from "@/i18n";
import { api, apiErrorOf } from "@/lib/api/client";
import { apiBase, authHeaders } from "@/lib/api/connection";
import { failureText } from "@/lib/api/failureText";
import { isStreamedDetection } from "@/lib/api/shapes";
import type { Detection, StreamedDetection } from "@/lib/api/types";
import { afterNextPaint, framesShown, yieldToPage } from "@/lib/frames";
import { readWithRetries } from "@/lib/retry";
import { confirmDialog } from "@/lib/shell";
import { prepareSidebar } from "@/review/sidebarAhead";
import { isProvisionalDetection, useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import { SseBuffer, type SseEvent } from "./sse";

/**
 * Asks before a run in flight is given up; staying with the run's own document asks nothing, and
 * neither does a run that has completed and only reads back what it stored.
 */
export async function confirmLeaveRunningDetection(question: string, documentId?: string): Promise<boolean> {
  const activeRun = currentRun();
  if (!activeRun || (documentId !== undefined && activeRun.documentId === documentId)) return true;
  if (!activeRun.finishing && !(await confirmDialog(question))) return false;
  abortDetection();
  return true;
}

export function cancelDetection(): void {
  if (!currentRun()) return;
  abortDetection();
  clearDetections();
  toast.info(i18n.t("detection.cancelledToast"));
}

export async function startDetection(documentId: string): Promise<void> {
  abortDetection();
  const run: Run = { controller: new AbortController(), documentId, finishing: false };
  setCurrentRun(run);
  clearDetections();
  useDetectionStore.getState()._setDetecting(true);
  try {
    await reviewWritesSettled(documentId);
    if (!isCurrent(run)) return;
    let response = await send(run, false);
    if (response.status === 409) {
      if (!isCurrent(run)) return;
      response = await send(run, true);
    }
    if (!isCurrent(run)) return;
    if (!response.ok) return fail(run, await refusalText(response));
    // Chromium hands a 204 an empty body rather than none; either way nothing can be read.
    if (!response.body || response.status === 204) return fail(run, i18n.t("detection.networkError"));
    await readStream(run, response.body);
  } catch {
    // An abort lands here too, but then the run is no longer current and ends silently.
    fail(run, i18n.t("detection.networkError"));
  } finally {
    if (currentRun() === run) setCurrentRun(null);
  }
}

function send(run: Run, force: boolean): Promise<Response> {
  const url = `${apiBase()}/documents/${encodeURIComponent(run.documentId)}/detect${force ? "?force=true" : ""}`;
  return fetch(url, {
    method: "POST",
    headers: { Accept: "text/event-stream", ...authHeaders() },
    signal: run.controller.signal,
  });
}

/** A refused start in the person's language: its code's text where the tables know it, else "Detection failed". */
async function refusalText(response: Response): Promise<string> {
  return failureText(await apiErrorOf(response, ""), "detection.failed");
}

function isCurrent(run: Run): boolean {
  return currentRun() === run && !run.controller.signal.aborted;
}

/** The run may write the store: it is still the current run and its document is still loaded. */
function owns(run: Run): boolean {
  return isCurrent(run) && useDocumentStore.getState().id === run.documentId;
}

function fail(run: Run, message: string): void {
  if (owns(run)) useDetectionStore.getState()._setError(message);
}

type Outcome = "continue" | "stop";

async function readStream(run: Run, body: ReadableStream<Uint8Array>): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  const sse = new SseBuffer();
  const batches = new FrameBatches(run);
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (!isCurrent(run)) return;
      // A chunk can hold a whole stream's worth of events, megabytes when the backend was quicker
      // than the page: decoding and splitting it at once held the page for half a second. It is
      // read a piece at a time, and the page gets its turn between slices of pieces and events.
      let sliceStart = performance.now();
      // Gives the page its turn once one is due; whether the run is still current afterwards.
      const goOn = async () => {
        if (performance.now() - sliceStart > SLICE_MS) {
          await yieldToPage();
          sliceStart = performance.now();
        }
        return isCurrent(run);
      };
      for (const text of decodedPieces(decoder, value, done)) {
        for (const event of sse.push(text)) {
          if ((await handleEvent(run, event, batches)) === "stop") return;
          if (!(await goOn())) return;
        }
        if (!(await goOn())) return;
      }
      if (done) break;
    }
    batches.flush();
    const { stage } = useDetectionStore.getState();
    if (stage !== "complete" && stage !== "error") fail(run, i18n.t("detection.interrupted"));
  } finally {
    batches.discard();
    reader.cancel().catch(() => undefined);
  }
}

// A piece this size is decoded and split in a few milliseconds on a busy machine.
export const PIECE_BYTES = 64 * 1024;

/**
 * The chunk's text in pieces of at most PIECE_BYTES bytes (a character cut at a piece's end is
 * held by the decoder for the next piece), and at the stream's end what the decoder still holds.
 */
function* decodedPieces(decoder: TextDecoder, chunk: Uint8Array | undefined, done: boolean): Generator<string> {
  for (let at = 0; chunk && at < chunk.length; at += PIECE_BYTES) yield decoder.decode(chunk.subarray(at, at + PIECE_BYTES), { stream: true });
  if (done) yield decoder.decode();
}

// How long the reading may hold the main thread before it lets frames and input through.
const SLICE_MS = 8;

function parseData(event: SseEvent): Record<string, unknown> | null {
  try {
    const data: unknown = JSON.parse(event.data);
    return typeof data === "object" && data !== null && !Array.isArray(data) ? (data as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function text(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/** The translated stage text of a message key, else the backend's own message. */
function stageText(key: unknown, fallback: string, values: Record<string, unknown> = {}): string {
  if (typeof key !== "string" || key === "") return fallback;
  const path = `detection.stages.${key}`;
  return i18n.exists(path, values) ? i18n.t(path, values) : fallback;
}

async function handleEvent(run: Run, event: SseEvent, batches: FrameBatches): Promise<Outcome> {
  const data = parseData(event);
  if (!data) return "continue";
  const store = () => useDetectionStore.getState();
  const write = (apply: () => void) => owns(run) && apply();
  switch (event.event) {
    case "queue_wait":
      write(() => store()._setStage("queue", stageText(text(data.message_key, "queue_wait"), text(data.message, ""))));
      return "continue";
    case "stage_start":
      write(() => store()._setStage(text(data.stage, "patterns"), stageText(data.message_key, text(data.message, ""))));
      return "continue";
    case "detections_batch":
      // A member of another shape is left out; the batch's others still count.
      batches.add(Array.isArray(data.detections) ? data.detections.filter(isStreamedDetection) : []);
      return "continue";
    case "stage_progress": {
      if (typeof data.stage !== "string" || typeof data.message_key !== "string") return "continue";
      const message = stageText(data.message_key, text(data.message, ""), { done: count(data.done), total: count(data.total) });
      if (message !== "") write(() => store()._setStage(data.stage as string, message));
      return "continue";
    }
    case "stage_complete": {
      const found = { count: count(data.detections_found) };
      write(() => store()._setStage(text(data.stage, "patterns"), stageText(data.message_key, text(data.message, ""), found)));
      return "continue";
    }
    case "stage_warning": {
      const warning = { reason: text(data.reason, "unavailable"), message: text(data.message, "") };
      if (warning.message !== "" || warning.reason !== "unavailable") write(() => store()._addWarning(warning));
      return "continue";
    }
    case "complete":
      if (!owns(run)) return "continue";
      // The batches still waiting for a frame are shown before the run completes.
      await batches.drained();
      if (!owns(run)) return "continue";
      await complete(run, count(data.total_detections), count(data.duration_ms));
      return "continue";
    case "error":
      // Nothing that follows an error in the stream is applied.
      batches.flush();
      // The event's message is the backend's own English: it goes to the console.
      console.error("[toast.detectionFailed]", data.message ?? data);
      fail(run, i18n.t("toast.detectionFailed"));
      return "stop";
    default:
      return "continue";
  }
}

async function complete(run: Run, total: number, durationMs: number): Promise<void> {
  run.finishing = true;
  useDetectionStore.getState()._setComplete(total, durationMs);
  // The finished review is painted before the stored list replaces the provisional one: building
  // both in one go would hold a large document's page twice as long.
  const painted = afterNextPaint();
  const stored = await readStoredList(run.documentId, run.controller.signal);
  await painted;
  if (stored) await takeStoredList(stored, () => owns(run), run.controller.signal);
  // The decisions wait for the stored list: without it the review says so and offers to read again.
  else if (owns(run)) useDetectionStore.getState()._setStoredListFailed(true);
  try {
    const record = await api.documents.get(run.documentId);
    if (owns(run) && record.detection_inputs) useDetectionStore.getState().setDetectedInputs(record.detection_inputs);
  } catch {
    // Without the inputs the hint to re-detect stays hidden.
  }
}

// A read that failed is tried again after these pauses; a busy backend or a dropped connection
// most often answers the next one.
export const STORED_LIST_RETRY_MS = [250, 500, 1000];

/** The stored list, read up to four times; null when every read failed or the run was given up. */
async function readStoredList(documentId: string, signal: AbortSignal): Promise<Detection[] | null> {
  const read = () =>
    api.detection.getDetections(documentId).catch((failure: unknown) => {
      console.warn("Reading the stored detections failed", failure);
      throw failure;
    });
  return readWithRetries(read, { pauses: STORED_LIST_RETRY_MS, signal }).catch(() => null);
}

async function takeStoredList(stored: Detection[], stillWanted: () => boolean, signal?: AbortSignal): Promise<void> {
  // The sidebar that appears with the stored list finds its groups built, a slice per task.
  const { confidenceThreshold, enabledTypes, disabledLabels } = useDetectionStore.getState();
  await prepareSidebar(stored, { confidenceThreshold, enabledTypes, disabledLabels }, yieldToPage, signal);
  if (stillWanted()) useDetectionStore.getState()._replaceDetections(withLaterRecords(stored, useDetectionStore.getState().detections));
}

/**
 * Reads the stored list of a completed run once more, after it could not be read at completion.
 * True when the list is in; false when the read failed again (the review keeps saying so), and
 * when the review has meanwhile moved on to another document or run.
 */
export async function retryStoredList(): Promise<boolean> {
  const documentId = useDocumentStore.getState().id;
  const { listGeneration, storedListFailed } = useDetectionStore.getState();
  if (!documentId || !storedListFailed || currentRun()) return false;
  const current = () => {
    const state = useDetectionStore.getState();
    return useDocumentStore.getState().id === documentId && state.listGeneration === listGeneration && state.storedListFailed && !currentRun();
  };
  let stored: Detection[];
  try {
    stored = await api.detection.getDetections(documentId);
  } catch (failure) {
    console.warn("Reading the stored detections failed", failure);
    return false;
  }
  if (!current()) return false;
  await takeStoredList(stored, current);
  return !useDetectionStore.getState().storedListFailed;
}

/**
 * The stored list, followed by the records the backend gave the page after it answered with that
 * list (a span marked by hand once the run had completed): the list does not hold them, and they
 * would be lost from the review until the document is opened again.
 */
function withLaterRecords(stored: Detection[], shown: readonly Detection[]): Detection[] {
  const kept = shown.filter((detection) => !isProvisionalDetection(detection));
  if (kept.length === 0) return stored;
  const listed = new Set(stored.map((detection) => detection.id));
  const later = kept.filter((detection) => !listed.has(detection.id));
  return later.length === 0 ? stored : [...stored, ...later];
}

// Batches that arrive within one frame reach the store as one write, so a fast stream re-renders
// the text once per frame instead of once per batch. A write takes at most FRAME_DETECTIONS
// detections' worth of batches; the rest waits for the next frame, so that a stream that arrives
// at once does not hold the page for one long write. A timer backs the frame up: a window that is
// hidden gets no frames, and there everything pending is written at once (nothing is shown, and
// its timers come seldom). In a shown window the timer waits for longer: there a frame that has
// not come yet is most often one that is late, held by the frame before it (the review that
// replaces the plain text, the first marks), and the real window's engine runs a due timer before
// it renders, so a write from the timer fell into the gap the late frame was already making and
// lengthened it by a whole write, often twice over.
//
// The first write of a run takes FIRST_FRAME_DETECTIONS' worth (one batch at least): it redraws every
// block near the view (a run starts at the top of the text), brings in the review's first marks
// and runs the store's and the text's code for the first time, so it cost its frame the most of
// all writes, and a frame full of detections made that the longest gap of the run.
const FALLBACK_FLUSH_MS = 100;
const SHOWN_FALLBACK_FLUSH_MS = 1000;
const FRAME_DETECTIONS = 2000;
const FIRST_FRAME_DETECTIONS = 200;

class FrameBatches {
  private pending: StreamedDetection[][] = [];
  private frame: number | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private waiting: (() => void)[] = [];
  private written = false;

  constructor(private readonly run: Run) {}

  add(batch: StreamedDetection[]): void {
    this.pending.push(batch);
    this.schedule();
  }

  /** Resolves once every batch added so far is in the store (or given up). */
  drained(): Promise<void> {
    if (this.pending.length === 0) return Promise.resolve();
    return new Promise((resolve) => this.waiting.push(resolve));
  }

  /** Writes everything pending at once. */
  flush(): void {
    this.write(this.pending.length);
  }

  discard(): void {
    this.pending = [];
    this.cancelSchedule();
    this.release();
  }

  private schedule(): void {
    if (this.timer !== null) return;
    const shown = framesShown();
    if (typeof requestAnimationFrame === "function") this.frame = requestAnimationFrame(() => this.writeFrame());
    this.timer = setTimeout(() => this.writeFrame(), shown ? SHOWN_FALLBACK_FLUSH_MS : FALLBACK_FLUSH_MS);
  }

  private cancelSchedule(): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    if (this.timer !== null) clearTimeout(this.timer);
    this.frame = null;
    this.timer = null;
  }

  private writeFrame(): void {
    if (typeof document !== "undefined" && document.visibilityState === "hidden") return this.flush();
    let taken = 0;
    let size = 0;
    const most = this.written ? FRAME_DETECTIONS : FIRST_FRAME_DETECTIONS;
    this.written = true;
    while (taken < this.pending.length && (taken === 0 || size + this.pending[taken]!.length <= most)) {
      size += this.pending[taken]!.length;
      taken += 1;
    }
    this.write(taken);
  }

  private write(count: number): void {
    const batches = this.pending.slice(0, count);
    this.pending = this.pending.slice(count);
    this.cancelSchedule();
    if (batches.length > 0 && owns(this.run)) useDetectionStore.getState()._addDetectionBatches(batches);
    if (this.pending.length > 0) this.schedule();
    else this.release();
  }

  private release(): void {
    const waiting = this.waiting;
    this.waiting = [];
    waiting.forEach((resolve) => resolve());
  }
}
