import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Detection } from "@/lib/api/types";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import { connectTo, disconnect, json } from "@/test/backend";
import { startLoopbackServer, type LoopbackServer } from "@/test/loopbackServer";
import { resetStores } from "@/test/resetStores";
import { bulkAction, mergeDetections, reclassifyDetection, setClusterStatus } from "./reviewActions";
import { detection } from "./testDetections";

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
    expect(toasts.success).toHaveBeenCalledWith("Detection confirmed");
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
    expect(toasts.success).toHaveBeenCalledWith("2 detections confirmed");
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
