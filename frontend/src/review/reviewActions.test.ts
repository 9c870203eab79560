import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Detection } from "@/lib/api/types";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import { connectTo, disconnect, json } from "@/test/backend";
import { startLoopbackServer, type LoopbackServer } from "@/test/loopbackServer";
import { resetStores } from "@/test/resetStores";
import { WAIT_BOUND_MS } from "@/test/waitBound";
import {
  bulkAction,
  confirmDetection,
  detectionHolding,
  markSelection,
  markTarget,
  mergeDetections,
  reclassifyDetection,
  rejectDetection,
  setClusterStatus,
} from "./reviewActions";
import { detection, labelled } from "./testDetections";

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock("sonner", () => ({ toast: toasts }));

let server: LoopbackServer;
beforeAll(async () => {
  server = await startLoopbackServer();
  connectTo(server);
});
afterAll(async () => {
  disconnect();
  await server.close();
  // A decision's toast waits for a painted frame and the task after it: the file's page, with its
  // frame and timer functions, must not go away while one still waits.
  await new Promise((shown) => requestAnimationFrame(() => setTimeout(shown, 0)));
});

const DOC = "/api/documents/doc1";
let anna: Detection[];

beforeEach(() => {
  resetStores();
  server.requests.length = 0;
  toasts.success.mockClear();
  toasts.error.mockClear();
  anna = [0, 20, 40].map((start, i) => detection({ id: `a${i}`, start, end: start + 4, text: "Anna", cluster_id: "anna" }));
  useDocumentStore.setState({ id: "doc1" });
  useDetectionStore.setState({ detections: anna, stage: "complete" });
  for (const d of anna) server.reply(`${DOC}/detections/${d.id}`, json({ ...d, status: "confirmed" }));
});

const statuses = () => useDetectionStore.getState().detections.map((d) => d.status);

/** A decision's success toast comes after the frame that shows the decision has been painted. */
const toastShown = (message: string) => vi.waitFor(() => expect(toasts.success).toHaveBeenCalledWith(message), { timeout: WAIT_BOUND_MS });

describe("the toast of a decision", () => {
  it.each([
    ["confirmed", confirmDetection, "Detection confirmed"],
    ["rejected", rejectDetection, "Detection rejected"],
  ] as const)("comes after the frame that shows the detection %s, not in it", async (status, decide, message) => {
    server.reply(`${DOC}/detections/a0`, json({ ...anna[0], status }));
    await decide("doc1", anna[0]!);
    expect(statuses()[0]).toBe(status);
    expect(toasts.success).not.toHaveBeenCalled();
    await toastShown(message);
  });
});

describe("confirming a whole entity", () => {
  it("never leaves an occurrence shown as confirmed when its request failed, even when the list cannot be read", async () => {
    server.reply(`${DOC}/detections/a1`, { status: 500, body: "{}" });
    server.reply(`${DOC}/detections`, { status: 500, body: "{}" });
    await setClusterStatus("doc1", anna, "confirmed");
    expect(statuses()).toEqual(["confirmed", "pending", "confirmed"]);
    expect(toasts.error).toHaveBeenCalledWith("Failed to confirm detection");
  });

  it("shows the backend's own list after a failure", async () => {
    server.reply(`${DOC}/detections/a1`, { status: 500, body: "{}" });
    // The backend did store the second one after all (the answer was lost on the way back).
    server.reply(`${DOC}/detections`, json(anna.map((d) => ({ ...d, status: d.id === "a2" ? "pending" : "confirmed" }))));
    await setClusterStatus("doc1", anna, "confirmed");
    expect(statuses()).toEqual(["confirmed", "confirmed", "pending"]);
  });

  it("sends one request per occurrence that changes and keeps the change when all succeed", async () => {
    useDetectionStore.getState()._bulkUpdateStatus(["a0"], "confirmed");
    await setClusterStatus("doc1", useDetectionStore.getState().detections, "confirmed");
    expect(server.requests.map((r) => `${r.method} ${r.url}`)).toEqual([`PATCH ${DOC}/detections/a1`, `PATCH ${DOC}/detections/a2`]);
    expect(statuses()).toEqual(["confirmed", "confirmed", "confirmed"]);
    await toastShown("Detection confirmed");
  });
});

describe("an answer that comes once another run's list is shown", () => {
  it.each([
    ["a confirmation", () => confirmDetection("doc1", anna[0]!), `${DOC}/detections/a0`, () => ({ ...anna[0], status: "confirmed" })],
    ["a reclassification", () => reclassifyDetection("doc1", anna[0]!, "EMAIL"), `${DOC}/detections/a0`, () => ({ ...anna[0], pii_type: "EMAIL" })],
    ["a hand mark", () => markSelection("doc1", 10, 14, "xxxx", "PERSON"), `${DOC}/detections`, () => detection({ id: "m", start: 10, end: 14, status: "confirmed" })],
  ] as const)("to %s is dropped", async (_, decide, path, answer) => {
    let send!: () => void;
    let seen!: () => void;
    const asked = new Promise<void>((resolve) => (seen = resolve));
    server.handle(path, (_request, response) => {
      send = () => response.end(JSON.stringify(answer()));
      seen();
    });
    const decided = decide();
    await asked;
    useDetectionStore.getState()._reset({ threshold: 0.5, piiTypes: [] });
    useDetectionStore.getState()._addDetectionBatches([anna.map(({ id: _id, status: _status, ...streamed }) => streamed)]);
    const shown = useDetectionStore.getState().detections;
    send();
    await decided;
    expect(useDetectionStore.getState().detections).toBe(shown);
    expect(toasts.error).not.toHaveBeenCalled();
  });
});

describe("bulk changes", () => {
  it("reads the backend's list when its count differs from the shown list", async () => {
    server.reply(`${DOC}/detections/bulk-update`, json({ updated_count: 2 }));
    server.reply(`${DOC}/detections`, json(anna.map((d) => ({ ...d, status: d.id === "a0" ? "pending" : "confirmed" }))));
    const loading: boolean[] = [];
    await bulkAction("doc1", "confirmAll", (on) => loading.push(on));
    expect(statuses()).toEqual(["pending", "confirmed", "confirmed"]);
    expect(loading).toEqual([true, false]);
    await toastShown("2 detections confirmed");
  });

  it("sends the threshold with the above-threshold action and trusts a matching count", async () => {
    useDetectionStore.setState({ confidenceThreshold: 0.95 });
    server.reply(`${DOC}/detections/bulk-update`, json({ updated_count: 0 }));
    await bulkAction("doc1", "confirmAboveThreshold", () => undefined);
    expect(server.requests.map((r) => [r.url, JSON.parse(r.body.toString() || "null")])).toEqual([
      [`${DOC}/detections/bulk-update`, { action: "confirm_high_confidence", confidence_threshold: 0.95 }],
    ]);
    expect(statuses()).toEqual(["pending", "pending", "pending"]);
  });

  /** The bulk request's answer waits until the test sends it. */
  function heldBulkAnswer(count: number): { asked: Promise<void>; answer: () => void } {
    let answer!: () => void;
    let seen!: () => void;
    const asked = new Promise<void>((resolve) => (seen = resolve));
    server.handle(`${DOC}/detections/bulk-update`, (_request, response) => {
      answer = () => response.end(JSON.stringify({ updated_count: count }));
      seen();
    });
    return { asked, answer: () => answer() };
  }

  it("changes only the records it was asked about, and has a record decided meanwhile read from the backend", async () => {
    const held = heldBulkAnswer(3);
    const done = bulkAction("doc1", "confirmAll", () => undefined);
    await held.asked;
    useDetectionStore.getState()._addDetection(detection({ id: "later", start: 60, end: 64 }));
    useDetectionStore.getState()._bulkUpdateStatus(["a1"], "rejected");
    server.reply(`${DOC}/detections`, json([...anna.map((d) => ({ ...d, status: d.id === "a1" ? "rejected" : "confirmed" })), detection({ id: "later", start: 60, end: 64 })]));
    held.answer();
    await done;
    expect(statuses()).toEqual(["confirmed", "rejected", "confirmed", "pending"]);
    expect(server.requests.filter((r) => r.method === "GET").map((r) => r.url)).toEqual([`${DOC}/detections`]);
  });

  it("drops its answer, success or failure, once another list is shown", async () => {
    const held = heldBulkAnswer(3);
    const done = bulkAction("doc1", "confirmAll", () => undefined);
    await held.asked;
    useDetectionStore.getState()._reset({ threshold: 0.5, piiTypes: [] });
    useDetectionStore.getState()._addDetectionBatches([anna.map(({ id: _id, status: _status, ...streamed }) => streamed)]);
    held.answer();
    await done;
    expect(statuses()).toEqual(["pending", "pending", "pending"]);

    server.reply(`${DOC}/detections/bulk-update`, { status: 500, body: "{}" });
    const failing = bulkAction("doc1", "resetAll", () => undefined);
    useDetectionStore.getState()._reset({ threshold: 0.5, piiTypes: [] });
    await failing;
    expect(toasts.error).not.toHaveBeenCalled();
  });

  it("leaves the store as it was when the request fails", async () => {
    server.reply(`${DOC}/detections/bulk-update`, { status: 500, body: "{}" });
    await bulkAction("doc1", "resetAll", () => undefined);
    expect(toasts.error).toHaveBeenCalledWith("Failed to reset detections");
    expect(statuses()).toEqual(["pending", "pending", "pending"]);
  });
});

describe("reclassifying", () => {
  it("takes the type, status and label from the answer, and drops an answer for a document no longer loaded", async () => {
    server.reply(`${DOC}/detections/a0`, json({ ...anna[0], pii_type: "OTHER", status: "confirmed", metadata_json: '{"custom_label":"Kunde"}' }));
    await reclassifyDetection("doc1", anna[0]!, "OTHER", "Kunde");
    expect(JSON.parse(server.requests[0]!.body.toString())).toEqual({ pii_type: "OTHER", custom_label: "Kunde" });
    expect(useDetectionStore.getState().detections[0]).toMatchObject({ pii_type: "OTHER", status: "confirmed", metadata_json: '{"custom_label":"Kunde"}' });

    useDocumentStore.setState({ id: "doc2" });
    server.reply(`${DOC}/detections/a1`, json({ ...anna[1], pii_type: "EMAIL", status: "confirmed" }));
    await reclassifyDetection("doc1", anna[1]!, "EMAIL");
    expect(useDetectionStore.getState().detections[1]!.pii_type).toBe("PERSON");
  });
});

it("keeps the object of every record the backend's list holds unchanged", () => {
  const fresh = anna.map((d) => ({ ...d, ...(d.id === "a1" && { status: "rejected" as const }) }));
  const merged = mergeDetections(anna, fresh);
  expect(merged.map((d, i) => d === anna[i])).toEqual([true, false, true]);
  expect(merged[1]!.status).toBe("rejected");
});

describe("marking a span by hand", () => {
  it.each([
    ["a whole detection", 20, 24, "a1"],
    ["a span inside one", 21, 23, "a1"],
    ["a span reaching past it", 22, 26, null],
    ["a span between detections", 10, 14, null],
  ])("finds the detection holding %s", (_, start, end, holder) => {
    expect(detectionHolding(anna, start, end)?.id ?? null).toBe(holder);
  });

  it("finds the detection drawn there where detections overlap: the one that starts first", () => {
    const wide = detection({ id: "wide", start: 18, end: 30 });
    expect(detectionHolding([anna[1]!, wide], 21, 23)?.id).toBe("wide");
    expect(detectionHolding([wide, anna[1]!], 25, 27)?.id).toBe("wide");
  });

  it.each([
    ["the highlight itself", 20, 24, "LOCATION", undefined, { change: "a1" }],
    ["the highlight without the blank at its end", 40, 44, "LOCATION", undefined, { change: "a2" }],
    ["a span inside a highlight of the chosen type", 21, 23, "PERSON", undefined, { change: "a1" }],
    ["a span inside a highlight of another type", 21, 23, "LOCATION", undefined, { add: [] }],
    ["a span inside a highlight of another label", 21, 23, "OTHER", "Kunde", { add: [] }],
    ["a span holding highlights", 18, 46, "PERSON", undefined, { add: ["a1", "a2"] }],
    ["a span holding a rejected highlight", 58, 66, "PERSON", undefined, { add: [] }],
    ["a span inside a rejected highlight of the chosen type", 61, 63, "PERSON", undefined, { add: [] }],
    ["a span between highlights", 10, 14, "PERSON", undefined, { add: [] }],
  ] as const)("on %s, marking by hand gives %o", (_, start, end, type, label, expected) => {
    const list = [anna[0]!, anna[1]!, { ...anna[2]!, text: "Anna ", end: 45 }, detection({ id: "r", start: 60, end: 64, status: "rejected" })];
    const target = markTarget(list, start, end, type, label);
    expect(target.kind === "change" ? { change: target.detection.id } : { add: target.covered.map((d) => d.id) }).toEqual(expected);
  });

  it.each([
    ["the same type confirms it", 20, 24, "PERSON", undefined, "pending", [{ status: "confirmed" }], "Detection confirmed"],
    ["the same type on a confirmed one asks nothing more", 20, 24, "PERSON", undefined, "confirmed", [], "Detection confirmed"],
    ["another type reclassifies it", 20, 24, "LOCATION", undefined, "pending", [{ pii_type: "LOCATION" }], "Detection reclassified"],
    ["a custom label reclassifies it", 20, 24, "OTHER", "Kunde", "pending", [{ pii_type: "OTHER", custom_label: "Kunde" }], "Detection reclassified"],
  ] as const)("on a highlight, %s", async (_, start, end, type, label, status, patches, message) => {
    useDetectionStore.getState()._bulkUpdateStatus(["a1"], status);
    useDetectionStore.getState().setPendingSelection({ start, end, text: "Anna".slice(start - 20, end - 20), anchorX: 0, anchorY: 0 });
    server.reply(`${DOC}/detections/a1`, json({ ...anna[1], pii_type: type, status: "confirmed" }));
    expect(await markSelection("doc1", start, end, "Anna".slice(start - 20, end - 20), type, label)).toBe(true);
    expect(server.requests.map((r) => [r.method, r.url, JSON.parse(r.body.toString())])).toEqual(patches.map((p) => ["PATCH", `${DOC}/detections/a1`, p]));
    expect(useDetectionStore.getState().detections).toHaveLength(3);
    expect(useDetectionStore.getState().detections[1]).toMatchObject({ pii_type: type, status: "confirmed" });
    expect(useDetectionStore.getState().pendingSelection).toBeNull();
    await toastShown(message);
  });

  it("adds what was selected inside a highlight of another type, which keeps its type", async () => {
    const created = detection({ id: "m", start: 21, end: 23, text: "nn", pii_type: "LOCATION", source: "manual", status: "confirmed" });
    server.reply(`${DOC}/detections`, json(created));
    expect(await markSelection("doc1", 21, 23, "nn", "LOCATION")).toBe(true);
    expect(server.requests.map((r) => [r.method, r.url, JSON.parse(r.body.toString())])).toEqual([
      ["POST", `${DOC}/detections`, { start: 21, end: 23, text: "nn", pii_type: "LOCATION" }],
    ]);
    expect(useDetectionStore.getState().detections.map((d) => [d.id, d.pii_type])).toEqual([["a0", "PERSON"], ["a1", "PERSON"], ["a2", "PERSON"], ["m", "LOCATION"]]);
    await toastShown("Manual detection added");
  });

  it("rejects the highlights a new mark holds, and says so and reads the backend's list when one of them fails", async () => {
    const created = detection({ id: "m", start: 18, end: 46, source: "manual", status: "confirmed" });
    server.reply(`${DOC}/detections`, json(created));
    server.reply(`${DOC}/detections/a1`, json({ ...anna[1], status: "rejected" }));
    server.reply(`${DOC}/detections/a2`, { status: 500, body: "{}" });
    expect(await markSelection("doc1", 18, 46, "x".repeat(28), "PERSON")).toBe(true);
    expect(server.requests.map((r) => `${r.method} ${r.url}`)).toEqual([
      `POST ${DOC}/detections`,
      `PATCH ${DOC}/detections/a1`,
      `PATCH ${DOC}/detections/a2`,
      `GET ${DOC}/detections`,
    ]);
    expect(JSON.parse(server.requests[1]!.body.toString())).toEqual({ status: "rejected" });
    expect(statuses()).toEqual(["pending", "rejected", "pending", "confirmed"]);
    expect(toasts.error).toHaveBeenCalledWith("Failed to reject detection");
  });

  it("confirms a reclassified detection the backend left pending, and reads a labelled one's label", async () => {
    const codename = labelled("CODENAME", { id: "c", start: 50, end: 60 });
    useDetectionStore.setState({ detections: [codename] });
    server.reply(`${DOC}/detections/c`, json({ ...codename, status: "pending" }));
    await markSelection("doc1", 50, 60, "x".repeat(10), "OTHER", "CODENAME");
    expect(server.requests.map((r) => JSON.parse(r.body.toString()))).toEqual([{ status: "confirmed" }]);
    server.requests.length = 0;
    await markSelection("doc1", 50, 60, "x".repeat(10), "OTHER");
    expect(server.requests.map((r) => JSON.parse(r.body.toString()))[0]).toEqual({ pii_type: "OTHER" });
  });

  it("shows the new type when the confirmation after it fails, names that step and reads the backend's list", async () => {
    let patches = 0;
    server.handle(`${DOC}/detections/a1`, (_request, response) => {
      patches += 1;
      response.writeHead(patches === 1 ? 200 : 500, { "Content-Type": "application/json" });
      response.end(patches === 1 ? JSON.stringify({ ...anna[1], pii_type: "LOCATION", status: "pending" }) : "{}");
    });
    server.reply(`${DOC}/detections`, json(anna.map((d) => ({ ...d, ...(d.id === "a1" && { pii_type: "LOCATION" }) }))));
    expect(await markSelection("doc1", 20, 24, "Anna", "LOCATION")).toBe(false);
    expect(toasts.error).toHaveBeenCalledWith("Failed to confirm detection");
    expect(server.requests.map((r) => `${r.method} ${r.url}`).at(-1)).toBe(`GET ${DOC}/detections`);
    expect(useDetectionStore.getState().detections[1]).toMatchObject({ pii_type: "LOCATION", status: "pending" });
  });

  it("adds a manual detection where no detection holds the span, and keeps the selection when a change fails", async () => {
    const created = detection({ id: "m", start: 10, end: 14, source: "manual", status: "confirmed" });
    server.reply(`${DOC}/detections`, json(created));
    expect(await markSelection("doc1", 10, 14, "xxxx", "PERSON")).toBe(true);
    expect(server.requests.map((r) => `${r.method} ${r.url}`)).toEqual([`POST ${DOC}/detections`]);
    expect(useDetectionStore.getState().detections.map((d) => d.id)).toEqual(["a0", "a1", "a2", "m"]);

    const selection = { start: 20, end: 24, text: "Anna", anchorX: 0, anchorY: 0 };
    useDetectionStore.getState().setPendingSelection(selection);
    server.reply(`${DOC}/detections/a1`, { status: 500, body: "{}" });
    expect(await markSelection("doc1", 20, 24, "Anna", "EMAIL")).toBe(false);
    expect(toasts.error).toHaveBeenCalledWith("Failed to reclassify detection");
    expect(useDetectionStore.getState().pendingSelection).toEqual(selection);
    expect(useDetectionStore.getState().detections[1]!.pii_type).toBe("PERSON");
  });

  it("keeps a selection made while the mark was on its way", async () => {
    server.reply(`${DOC}/detections`, json(detection({ id: "m", start: 10, end: 14, source: "manual", status: "confirmed" })));
    const newer = { start: 30, end: 34, text: "xxxx", anchorX: 0, anchorY: 0 };
    useDetectionStore.getState().setPendingSelection(newer);
    expect(await markSelection("doc1", 10, 14, "xxxx", "PERSON")).toBe(true);
    expect(useDetectionStore.getState().pendingSelection).toEqual(newer);
  });

  it("changes nothing over a streamed highlight the backend has not stored yet", async () => {
    useDetectionStore.setState({ detections: [{ ...anna[1]!, id: "local-7" }], provisional: true });
    expect(await markSelection("doc1", 20, 24, "Anna", "LOCATION")).toBe(false);
    expect(await markSelection("doc1", 18, 30, "x".repeat(12), "LOCATION")).toBe(false);
    expect(server.requests).toEqual([]);
  });
});
