import type { ServerResponse } from "node:http";
import { beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { isDetectionRunning } from "@/actions/detectionRun";
import { loadDocument } from "@/actions/document";
import { setBackendPort } from "@/lib/api/connection";
import type { Detection, StreamedDetection } from "@/lib/api/types";
import { yieldToPage } from "@/lib/frames";
import { json, loopbackBackend } from "@/test/backend";
import { installFakeBridge } from "@/test/fakeBridge";
import type { LoopbackServer } from "@/test/loopbackServer";
import { useDetectionStore } from "@/stores/detection";
import { preparedGroups } from "@/review/sidebarAhead";
import { useDocumentStore } from "@/stores/document";
import { SseBuffer } from "./sse";
import {
  cancelDetection,
  confirmLeaveRunningDetection,
  PIECE_BYTES,
  retryStoredList,
  startDetection,
  STORED_LIST_RETRY_MS,
} from "./run";
import { WAIT_BOUND_MS } from "@/test/waitBound";

const toastInfo = vi.hoisted(() => vi.fn());
vi.mock("sonner", () => ({ toast: { info: toastInfo, error: vi.fn(), success: vi.fn() } }));

const DETECT = "/api/documents/doc1/detect";

const found = (start: number, end: number): StreamedDetection => ({
  start,
  end,
  text: "x".repeat(end - start),
  pii_type: "PERSON",
  confidence: 0.9,
  source: "ner",
});

const storedDetection: Detection = { ...found(0, 4), id: "d1", status: "pending" };

function sse(...events: [string, unknown][]): string {
  return events.map(([name, data]) => `event: ${name}\ndata: ${typeof data === "string" ? data : JSON.stringify(data)}\n\n`).join("");
}

/** A detect answer whose body the test writes piece by piece. */
function heldStream(server: LoopbackServer, path = DETECT) {
  let response: ServerResponse | undefined;
  let opened!: () => void;
  const ready = new Promise<void>((resolve) => (opened = resolve));
  server.handle(path, (_request, res) => {
    res.writeHead(200, { "Content-Type": "text/event-stream" });
    res.flushHeaders();
    response = res;
    opened();
  });
  return {
    ready,
    write: (text: string) => response!.write(text),
    end: (text = "") => response!.end(text),
  };
}

/**
 * Answers the detect request with its whole body as one chunk that the run reads without a pause:
 * over loopback a large body arrives in as many pieces as the machine's load cuts it into, and a
 * slow parse on a busy machine lets the page (and its frames) in between events, so only this way
 * does everything arrive within one frame.
 */
function answerAtOnce(body: string): void {
  const loopbackFetch = globalThis.fetch;
  const chunk = new TextEncoder().encode(body);
  const fetchSpy = vi.spyOn(globalThis, "fetch").mockImplementation((input, init) => {
    if (!String(input).endsWith(DETECT)) return loopbackFetch(input, init);
    const stream = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(chunk);
        controller.close();
      },
    });
    return Promise.resolve(new Response(stream, { headers: { "Content-Type": "text/event-stream" } }));
  });
  const clock = vi.spyOn(performance, "now").mockReturnValue(performance.now());
  onTestFinished(() => {
    fetchSpy.mockRestore();
    clock.mockRestore();
  });
}

const store = () => useDetectionStore.getState();

const backend = loopbackBackend();
let server: LoopbackServer;
beforeEach(() => {
  server = backend.server;
  toastInfo.mockClear();
  useDocumentStore.setState({ id: "doc1", text: "Ann Meyer and Bob", status: "loaded" });
  server.reply("/api/documents/doc1/detections", json([storedDetection]));
  server.reply(
    "/api/documents/doc1",
    json({
      id: "doc1",
      text: "Ann Meyer and Bob",
      filename: null,
      mime_type: "text/plain",
      char_count: 17,
      status: "detected",
      detection_inputs: { language: "de", depth: "fast", ruleSig: "r1" },
    }),
  );
});

describe("a run", () => {
  it("applies each event of the stream with its defaults and ends with the stored list", async () => {
    const stages: string[] = [];
    const unsubscribe = useDetectionStore.subscribe((s, before) => {
      if (s.stageMessage !== before.stageMessage) stages.push(`${s.stage}: ${s.stageMessage}`);
    });
    server.reply(DETECT, {
      headers: { "Content-Type": "text/event-stream" },
      body: sse(
        ["queue_wait", {}],
        ["stage_start", { stage: "patterns", message_key: "patterns_start" }],
        ["detections_batch", { detections: [found(0, 4), found(10, 15)] }],
        ["detections_batch", { stage: "ner", detections: [found(0, 4), found(20, 24)] }],
        ["stage_progress", { stage: "ner" }],
        ["stage_progress", { stage: "slm", message_key: "slm_progress", done: 2, total: 5 }],
        ["stage_progress", { stage: "slm", message_key: "no_such_key" }],
        ["stage_start", "{not json"],
        ["stage_complete", { stage: "ner", message_key: "ner_complete", detections_found: 3 }],
        ["stage_start", { message: "Backend's own words" }],
        ["stage_warning", {}],
        ["stage_warning", { reason: "slm_low_memory" }],
        ["stage_warning", { reason: "slm_low_memory", message: "again" }],
        ["heartbeat", {}],
        ["complete", { total_detections: 3, duration_ms: 1500 }],
      ),
    });
    let provisional: Detection[] = [];
    const keepProvisional = useDetectionStore.subscribe((s) => {
      if (s.detections.length === 3) provisional = s.detections;
    });

    await startDetection("doc1");
    unsubscribe();
    keepProvisional();

    expect(server.requests[0].headers).toMatchObject({ accept: "text/event-stream", "x-quelda-token": "test-token" });
    expect(stages).toEqual([
      "queue: Preparing the local detection engine…",
      "patterns: Scanning for structured data…",
      "slm: Reviewing candidates in context… 2 of 5",
      "ner: Semantic analysis complete: 3 found.",
      "patterns: Backend's own words",
      "complete: Detection complete: 3 found.",
    ]);
    // The second batch's repeat of a stored span was dropped; the rest got page-wide local ids.
    expect(provisional.map((d) => [d.start, d.status])).toEqual([[0, "pending"], [10, "pending"], [20, "pending"]]);
    expect(provisional.every((d) => d.id.startsWith("local-"))).toBe(true);
    expect(store()).toMatchObject({
      isDetecting: false,
      stage: "complete",
      detections: [storedDetection],
      detectionsCount: 1,
      durationMs: 1500,
      warnings: [{ reason: "slm_low_memory", message: "" }],
      detectedInputs: { language: "de", depth: "fast", ruleSig: "r1" },
    });
    // The sidebar that appears with the stored list finds it grouped already.
    const { confidenceThreshold, enabledTypes, disabledLabels } = store();
    const grouped = preparedGroups(store().detections, { confidenceThreshold, enabledTypes, disabledLabels });
    expect(grouped?.typeGroups.map((group) => group.detections)).toEqual([[storedDetection]]);
    expect(isDetectionRunning()).toBe(false);
  });

  it("keeps a batch's well-formed members and leaves out the others", async () => {
    const odd = [null, 7, "Ann", { ...found(30, 34), start: "30" }, { ...found(40, 44), confidence: null }, []];
    server.reply(DETECT, {
      headers: { "Content-Type": "text/event-stream" },
      body: sse(["detections_batch", { detections: [odd[0], found(0, 4), ...odd.slice(1), found(10, 15)] }], ["complete", {}]),
    });
    let shown: number[] = [];
    const watch = useDetectionStore.subscribe((s) => {
      if (s.provisional && s.detections.length > 0) shown = s.detections.map((d) => d.start);
    });
    await startDetection("doc1");
    watch();
    expect(shown).toEqual([0, 10]);
    expect(store().stage).toBe("complete");
  });

  it.each([
    ["a 409 then a stream", [{ status: 409, body: "{}" }, { body: sse(["complete", {}]) }], "complete", "", 2],
    ["two 409s", [{ status: 409, body: '{"detail":"busy"}' }, { status: 409, body: '{"detail":"still busy"}' }], "error", "Detection failed. Please try again.", 2],
    ["a failure without JSON", [{ status: 500, body: "oops" }], "error", "Detection failed. Please try again.", 1],
    ["a failure with its detail", [{ status: 422, body: '{"detail":"Document is empty"}' }], "error", "Detection failed. Please try again.", 1],
    ["a refusal whose code has a text", [{ status: 404, body: '{"detail":"gone","error_code":"DOCUMENT_NOT_FOUND"}' }], "error", "This document no longer exists.", 1],
    ["a stream that stops early", [{ body: sse(["stage_start", {}]) }], "error", "Detection was interrupted before it finished. Please try again.", 1],
    ["an error event", [{ body: sse(["error", {}], ["detections_batch", { detections: [found(0, 3)] }], ["complete", {}]) }], "error", "Detection failed", 1],
    ["an error event with an empty message", [{ body: sse(["error", { message: " " }]) }], "error", "Detection failed", 1],
    ["an error event with the backend's message", [{ body: sse(["error", { message: "Model crashed" }]) }], "error", "Detection failed", 1],
  ])("ends %s", async (_case, answers, stage, message, requests) => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    onTestFinished(() => quiet.mockRestore());
    let answer = 0;
    server.handle(DETECT, (_request, response) => {
      const { status = 200, body } = answers[Math.min(answer++, answers.length - 1)];
      response.writeHead(status, { "Content-Type": status === 200 ? "text/event-stream" : "application/json" });
      response.end(body);
    });
    await startDetection("doc1");
    expect(server.requests.filter((r) => r.url.split("?")[0] === DETECT).map((r) => r.url)).toEqual(
      [DETECT, `${DETECT}?force=true`].slice(0, requests),
    );
    expect(store().stage).toBe(stage);
    if (stage === "error") expect(store()).toMatchObject({ error: message, isDetecting: false, detections: [] });
  });

  it("reports a backend that cannot be reached", async () => {
    setBackendPort(1);
    await startDetection("doc1");
    expect(store()).toMatchObject({ stage: "error", error: "Couldn't reach the local service. Please try again." });
  });

  it("writes the batches that arrive within one frame to the store at once", async () => {
    const batches = Array.from({ length: 50 }, (_, i): [string, unknown] => ["detections_batch", { detections: [found(i * 10, i * 10 + 5)] }]);
    const writes: number[] = [];
    const unsubscribe = useDetectionStore.subscribe((s, before) => s.detections !== before.detections && writes.push(s.detections.length));
    answerAtOnce(sse(...batches, ["complete", { total_detections: 50 }]));
    await startDetection("doc1");
    unsubscribe();
    // One write for the frame's 50 batches, then the stored list at completion.
    expect(writes).toEqual([50, 1]);
  });
  it("reads a stream of megabytes that arrives as one chunk a piece at a time, with every character that a piece's end cuts", async () => {
    // Names of umlauts (two bytes each), so that pieces end within a character.
    const named = (i: number): StreamedDetection => ({ ...found(i * 10, i * 10 + 5), text: `Jürgen Müßig-Ä ${i}` });
    const body = sse(
      ...Array.from({ length: 40 }, (_, b): [string, unknown] => ["detections_batch", { detections: Array.from({ length: 500 }, (_, i) => named(b * 500 + i)) }]),
      ["complete", { total_detections: 20_000 }],
    );
    const bytes = new TextEncoder().encode(body);
    expect(bytes.length).toBeGreaterThan(16 * PIECE_BYTES);
    const cutWithin = Array.from({ length: Math.floor(bytes.length / PIECE_BYTES) }, (_, k) => (bytes[(k + 1) * PIECE_BYTES]! & 0xc0) === 0x80);
    expect(cutWithin.filter(Boolean).length).toBeGreaterThan(0);
    const pushed: number[] = [];
    const push = SseBuffer.prototype.push;
    const spy = vi.spyOn(SseBuffer.prototype, "push").mockImplementation(function (this: SseBuffer, text: string) {
      pushed.push(text.length);
      return push.call(this, text);
    });
    onTestFinished(() => spy.mockRestore());
    let streamed: readonly Detection[] = [];
    const unsubscribe = useDetectionStore.subscribe((s) => {
      if (s.provisional) streamed = s.detections;
    });
    answerAtOnce(body);
    await startDetection("doc1");
    unsubscribe();
    // The parser never holds more than a piece: a piece is decoded and split in a few milliseconds.
    expect(Math.max(...pushed)).toBeLessThanOrEqual(PIECE_BYTES);
    expect(streamed.map((d) => d.text)).toEqual(Array.from({ length: 20_000 }, (_, i) => named(i).text));
    expect(store()).toMatchObject({ stage: "complete", detections: [storedDetection] });
  });

  it("completes with the stored list in a window whose frames have stalled", async () => {
    const frames = vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
    onTestFinished(() => frames.mockRestore());
    server.reply(DETECT, { body: sse(["detections_batch", { detections: [found(0, 4)] }], ["complete", { total_detections: 1 }]) });
    await startDetection("doc1");
    expect(store()).toMatchObject({ stage: "complete", detections: [storedDetection] });
  });

  // 5,000 detections in five batches, then the completion.
  const largeStream = () =>
    sse(
      ...Array.from({ length: 5 }, (_, b): [string, unknown] => [
        "detections_batch",
        { detections: Array.from({ length: 1000 }, (_, i) => found((b * 1000 + i) * 10, (b * 1000 + i) * 10 + 5)) },
      ]),
      ["complete", { total_detections: 5000 }],
    );

  /** Runs detection on a page that is shown or hidden; the detection counts of every store write. */
  async function writesOfRun(visibility: string): Promise<number[]> {
    const shown = vi.spyOn(document, "visibilityState", "get").mockReturnValue(visibility as DocumentVisibilityState);
    onTestFinished(() => shown.mockRestore());
    const writes: number[] = [];
    const unsubscribe = useDetectionStore.subscribe((s, before) => s.detections !== before.detections && writes.push(s.detections.length));
    await startDetection("doc1");
    unsubscribe();
    return writes;
  }

  it.each([
    ["visible", [1000, 3000, 5000, 1]],
    ["hidden", [5000, 1]],
  ])("spreads a stream that arrives at once over frames while the page is %s, and completes after the last write", async (visibility, expected) => {
    answerAtOnce(largeStream());
    // Where frames are shown the first frame takes the first batch alone and each frame after it
    // 2,000 detections, where they are not one write takes them all; every batch is in the store
    // before the stored list replaces them.
    expect(await writesOfRun(visibility)).toEqual(expected);
    expect(store().stage).toBe("complete");
  });

  it.each([
    ["visible", 2000],
    ["hidden", 5000],
  ])("spreads a stream over frames while the page is %s, and completes after the last write", async (visibility, mostPerWrite) => {
    server.reply(DETECT, { body: largeStream() });
    const writes = await writesOfRun(visibility);
    // Over the socket the stream's bytes arrive in as many pieces as the machine's load makes, which
    // decides how many batches are pending at a frame: only these bounds are fixed, not the number
    // of writes.
    const streamed = writes.slice(0, -1);
    streamed.forEach((count, i) => expect(count - (streamed[i - 1] ?? 0)).toBeGreaterThan(0));
    streamed.forEach((count, i) => expect(count - (streamed[i - 1] ?? 0)).toBeLessThanOrEqual(mostPerWrite));
    expect(writes.slice(-2)).toEqual([5000, 1]);
    expect(store().stage).toBe("complete");
  });
});

describe("a streamed batch waiting for its frame", () => {
  /** Whether `check` holds once the tasks queued before have run (timers are faked here). */
  async function holdsSoon(check: () => boolean): Promise<boolean> {
    for (let turn = 0; turn < 50 && !check(); turn += 1) await new Promise<void>((resolve) => setImmediate(resolve));
    return check();
  }

  it.each([
    // A shown window's frame that comes late is waited for: a write from the timer in between
    // would lengthen the gap the late frame makes by a whole write.
    ["shown", 999, "waits for the frame", "visible"],
    ["hidden", 100, "is written by the timer", "hidden"],
  ])("in a %s page, %i ms after it came, %s", async (_, waited, __, visibility) => {
    const shown = vi.spyOn(document, "visibilityState", "get").mockReturnValue(visibility as DocumentVisibilityState);
    const frames: FrameRequestCallback[] = [];
    const frame = vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    answerAtOnce(sse(["detections_batch", { detections: [found(0, 4), found(10, 14)] }], ["complete", { total_detections: 1 }]));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const writes: number[] = [];
    const unsubscribe = useDetectionStore.subscribe((s, before) => s.detections !== before.detections && writes.push(s.detections.length));
    onTestFinished(() => {
      unsubscribe();
      vi.useRealTimers();
      frame.mockRestore();
      shown.mockRestore();
    });
    const run = startDetection("doc1");
    expect(await holdsSoon(() => vi.getTimerCount() > 0 && (visibility === "hidden" || frames.length > 0))).toBe(true);
    await vi.advanceTimersByTimeAsync(waited);
    expect(await holdsSoon(() => writes.length > 0)).toBe(visibility === "hidden");
    // The late frame comes (where nothing was written yet) and the run completes with the stored list.
    frames.splice(0).forEach((callback) => callback(performance.now()));
    vi.useRealTimers();
    await run;
    expect(writes).toEqual([2, 1]);
    expect(store()).toMatchObject({ stage: "complete", detections: [storedDetection] });
  });
});

describe("the page's turn between slices of work", () => {
  /** Whether the promise has settled once the tasks queued before it have run. */
  async function settled(promise: Promise<void>): Promise<boolean> {
    let done = false;
    void promise.then(() => (done = true));
    for (let turn = 0; turn < 3; turn += 1) await new Promise<void>((resolve) => setImmediate(resolve));
    return done;
  }

  it("waits for a frame once one is due, since the real window paints only when no task waits, and where frames stall, for a while only", async () => {
    const frames: FrameRequestCallback[] = [];
    const frame = vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    let clock = 1_000_000;
    const time = vi.spyOn(performance, "now").mockImplementation(() => clock);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    onTestFinished(() => {
      vi.useRealTimers();
      frame.mockRestore();
      time.mockRestore();
    });
    const paint = () => frames.splice(0).forEach((callback) => callback(clock));

    // Long after the last frame: the turn comes after the next one.
    const first = yieldToPage();
    expect(await settled(first)).toBe(false);
    paint();
    expect(await settled(first)).toBe(true);
    // Right after a frame, a turn is a message away.
    clock += 5;
    expect(await settled(yieldToPage())).toBe(true);
    // A frame that does not come holds the work back for a while, not for good.
    clock += 50;
    const stalled = yieldToPage();
    expect(await settled(stalled)).toBe(false);
    vi.advanceTimersByTime(100);
    expect(await settled(stalled)).toBe(true);
  });
});

describe("one run at a time", () => {
  it("ignores everything the superseded run still sends", async () => {
    const first = heldStream(server);
    const firstRun = startDetection("doc1");
    await first.ready;
    first.write(sse(["detections_batch", { detections: [found(5, 9)] }]));
    await vi.waitFor(() => expect(store().detections).toHaveLength(1), { timeout: WAIT_BOUND_MS });

    server.reply(DETECT, { body: sse(["stage_start", {}], ["complete", { total_detections: 1 }]) });
    await startDetection("doc1");
    await firstRun;
    expect(store()).toMatchObject({ stage: "complete", detections: [storedDetection], error: null });
    expect(toastInfo).not.toHaveBeenCalled();
    expect(isDetectionRunning()).toBe(false);
  });

  it("keeps a span marked by hand while the stored list was on its way, after that list", async () => {
    let releaseList!: () => void;
    server.handle("/api/documents/doc1/detections", (_request, response) => {
      releaseList = () => response.end(JSON.stringify([storedDetection]));
    });
    server.reply(DETECT, { body: sse(["detections_batch", { detections: [found(0, 4)] }], ["complete", { total_detections: 1 }]) });
    const run = startDetection("doc1");
    await vi.waitFor(() => expect(server.requests.some((r) => r.url.endsWith("/detections"))).toBe(true), { timeout: WAIT_BOUND_MS });
    const marked: Detection = { ...found(10, 13), id: "m1", status: "confirmed", source: "manual" };
    store()._addDetection(marked);
    releaseList();
    await run;
    expect(store().detections).toEqual([storedDetection, marked]);
    expect(store().provisional).toBe(false);
  });

  it("drops a completion answer that arrives after a newer run started", async () => {
    let releaseList!: () => void;
    server.handle("/api/documents/doc1/detections", (_request, response) => {
      releaseList = () => response.end(JSON.stringify([{ ...storedDetection, id: "old" }]));
    });
    server.reply(DETECT, { body: sse(["complete", { total_detections: 1 }]) });
    const firstRun = startDetection("doc1");
    await vi.waitFor(() => expect(server.requests.some((r) => r.url.endsWith("/detections"))).toBe(true), { timeout: WAIT_BOUND_MS });

    const second = heldStream(server);
    const secondRun = startDetection("doc1");
    await second.ready;
    releaseList();
    await firstRun;
    expect(store()).toMatchObject({ isDetecting: true, stage: "idle", detections: [] });
    second.end();
    await secondRun;
  });

  it("changes nothing once its document is no longer loaded", async () => {
    const stream = heldStream(server);
    const run = startDetection("doc1");
    await stream.ready;
    useDocumentStore.setState({ id: "doc2" });
    stream.end(sse(["detections_batch", { detections: [found(0, 3)] }], ["complete", { total_detections: 1 }]));
    await run;
    expect(store()).toMatchObject({ stage: "idle", detections: [], error: null });
  });

  it("cancels with a notice and a cleared review, and does nothing when no run is going on", async () => {
    cancelDetection();
    expect(toastInfo).not.toHaveBeenCalled();
    const stream = heldStream(server);
    const run = startDetection("doc1");
    await stream.ready;
    stream.write(sse(["stage_start", { stage: "ner" }]));
    await vi.waitFor(() => expect(store().stage).toBe("ner"), { timeout: WAIT_BOUND_MS });
    cancelDetection();
    await run;
    expect(toastInfo).toHaveBeenCalledWith("Detection cancelled.");
    expect(store()).toMatchObject({ stage: "idle", isDetecting: false, error: null });
  });

  it("keeps the run when its own document is opened again", async () => {
    const stream = heldStream(server);
    const run = startDetection("doc1");
    await stream.ready;
    stream.write(sse(["stage_start", { stage: "ner" }], ["detections_batch", { detections: [found(0, 3)] }]));
    await vi.waitFor(() => expect(store().detections).toHaveLength(1), { timeout: WAIT_BOUND_MS });
    await loadDocument("doc1");
    expect(isDetectionRunning("doc1")).toBe(true);
    stream.end(sse(["complete", { total_detections: 1 }]));
    await run;
    expect(store()).toMatchObject({ stage: "complete", detections: [storedDetection] });
  });
});

describe("the stored list at completion", () => {
  const LIST = "/api/documents/doc1/detections";
  const listReads = () => server.requests.filter((r) => r.url === LIST).length;
  const completing = () => server.reply(DETECT, { body: sse(["detections_batch", { detections: [found(0, 4)] }], ["complete", { total_detections: 1 }]) });

  it("is read again after a failed read, and the decisions wait for no message", async () => {
    let failures = 2;
    server.handle(LIST, (_request, response) => {
      response.writeHead(failures-- > 0 ? 500 : 200, { "Content-Type": "application/json" });
      response.end(failures >= 0 ? "{}" : JSON.stringify([storedDetection]));
    });
    completing();
    await startDetection("doc1");
    expect(listReads()).toBe(3);
    expect(store()).toMatchObject({ provisional: false, storedListFailed: false, detections: [storedDetection] });
  });

  it("says it failed once every read failed, and a retry that reads it takes it, with a mark made meanwhile", async () => {
    server.reply(LIST, { status: 200, body: JSON.stringify({ detections: "none" }) });
    completing();
    await startDetection("doc1");
    expect(listReads()).toBe(STORED_LIST_RETRY_MS.length + 1);
    expect(store()).toMatchObject({ provisional: true, storedListFailed: true, stage: "complete" });

    server.reply(LIST, { status: 503, body: "{}" });
    expect(await retryStoredList()).toBe(false);
    expect(store().storedListFailed).toBe(true);

    const marked: Detection = { ...found(10, 13), id: "m1", status: "confirmed", source: "manual" };
    store()._addDetection(marked);
    server.reply(LIST, json([storedDetection]));
    expect(await retryStoredList()).toBe(true);
    expect(store()).toMatchObject({ provisional: false, storedListFailed: false, detections: [storedDetection, marked] });
  });

  it("stops reading when a newer run starts, and a retry's answer for a review left meanwhile is dropped", async () => {
    server.reply(LIST, { status: 500, body: "{}" });
    completing();
    const firstRun = startDetection("doc1");
    await vi.waitFor(() => expect(listReads()).toBe(1), { timeout: WAIT_BOUND_MS });
    const second = heldStream(server);
    const secondRun = startDetection("doc1");
    await second.ready;
    await firstRun;
    expect(listReads()).toBe(1);
    expect(store().storedListFailed).toBe(false);
    second.end();
    await secondRun;

    useDetectionStore.setState({ storedListFailed: true, provisional: true });
    let answer!: () => void;
    server.handle(LIST, (_request, response) => (answer = () => response.end(JSON.stringify([storedDetection]))));
    const retried = retryStoredList();
    await vi.waitFor(() => expect(listReads()).toBe(2), { timeout: WAIT_BOUND_MS });
    useDocumentStore.setState({ id: "doc2" });
    answer();
    expect(await retried).toBe(false);
    expect(store().detections).toEqual([]);
  });
});

describe("confirmLeaveRunningDetection", () => {
  it.each([
    ["no run", false, undefined, null, true, false],
    ["the run's own document", true, "doc1", null, true, true],
    ["another document, answered yes", true, "doc2", true, true, false],
    ["another document, answered no", true, "doc2", false, false, true],
    ["no document named, answered yes", true, undefined, true, true, false],
  ])("with %s", async (_case, running, target, answer, leaves, stillRunning) => {
    const bridge = installFakeBridge();
    bridge.handle("plugin:dialog|confirm", () => answer);
    const stream = heldStream(server);
    const run = running ? startDetection("doc1") : Promise.resolve();
    if (running) await stream.ready;
    expect(await confirmLeaveRunningDetection("Leave?", target)).toBe(leaves);
    expect(bridge.calls.some((c) => c.command === "plugin:dialog|confirm")).toBe(answer !== null);
    expect(isDetectionRunning()).toBe(stillRunning);
    if (running) stream.end();
    await run;
  });
});
