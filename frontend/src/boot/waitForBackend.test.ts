import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setBackendPort } from "@/lib/api/connection";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fakeBridge";
import { startLoopbackServer, type LoopbackServer } from "@/test/loopbackServer";
import { WAIT_BOUND_MS } from "@/test/waitBound";
import { HEALTH_POLL_INTERVAL_MS, WAIT_LIMIT_MS, waitForBackend } from "./waitForBackend";

let server: LoopbackServer;
let bridge: FakeBridge;

beforeAll(async () => {
  server = await startLoopbackServer();
});
afterAll(() => server.close());

beforeEach(() => {
  // Only the race's own timers are faked; the health poll's HTTP stays real.
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
  bridge = installFakeBridge();
  setBackendPort(server.port);
  server.reply("/api/health", { status: 503, body: "" });
  server.requests.length = 0;
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
});

/** Waits in real time (the race's timers stand still) until the condition holds, within the bound. */
async function until(condition: () => boolean): Promise<void> {
  const deadline = Date.now() + WAIT_BOUND_MS;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`condition not met within ${WAIT_BOUND_MS} ms`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

/** A promise's outcome so far, without waiting for it. */
async function peek<T>(promise: Promise<T>): Promise<T | "pending"> {
  return Promise.race([promise, new Promise<"pending">((resolve) => queueMicrotask(() => resolve("pending")))]);
}

describe("waitForBackend", () => {
  it("answers ready at once outside the shell", async () => {
    removeFakeBridge();
    await expect(waitForBackend()).resolves.toBe("ready");
  });

  it("answers ready at once for a backend that is already ready", async () => {
    bridge.handle("is_backend_ready", () => true);
    await expect(waitForBackend()).resolves.toBe("ready");
    expect(bridge.listenerCount("backend-ready")).toBe(0);
  });

  it("answers failed, not timed out, when the shell bridge refuses the question", async () => {
    await expect(waitForBackend()).resolves.toBe("failed");
  });

  it.each([
    ["backend-ready", "ready"],
    ["backend-failed", "failed"],
  ])("ends at once on %s", async (event, expected) => {
    bridge.handle("is_backend_ready", () => false);
    const wait = waitForBackend();
    await until(() => bridge.listenerCount(event) === 1);
    bridge.emit(event, event === "backend-ready" ? 43123 : null);
    await expect(wait).resolves.toBe(expected);
    // A later event finds the race settled.
    bridge.emit("backend-ready", 43123);
  });

  it("catches readiness signalled between the first question and the subscriptions", async () => {
    let asked = 0;
    bridge.handle("is_backend_ready", () => ++asked > 1);
    await expect(waitForBackend()).resolves.toBe("ready");
  });

  it("ends as failed when the start failed between the first question and the subscriptions", async () => {
    // The shell answers "not yet", then the backend ends: its backend-failed goes out before the
    // page listens, and from then on the shell refuses the question.
    let failed = false;
    bridge.handle("is_backend_ready", () => {
      if (failed) throw "the backend failed to start";
      failed = true;
      return false;
    });
    await expect(waitForBackend()).resolves.toBe("failed");
  });

  it("polls the health endpoint every 2 s without the token and ends on a 2xx answer", async () => {
    bridge.handle("is_backend_ready", () => false);
    const wait = waitForBackend();
    await vi.advanceTimersByTimeAsync(HEALTH_POLL_INTERVAL_MS - 1);
    expect(server.requests).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await until(() => server.requests.length === 1);
    expect(await peek(wait)).toBe("pending");
    server.reply("/api/health", { status: 200, body: "{}" });
    await vi.advanceTimersByTimeAsync(HEALTH_POLL_INTERVAL_MS);
    await expect(wait).resolves.toBe("ready");
    expect(server.requests.map((r) => r.url)).toEqual(["/api/health", "/api/health"]);
    expect(server.requests[0].headers).not.toHaveProperty("x-quelda-token");
  });

  it("gives up as timed out after the limit without any signal", async () => {
    bridge.handle("is_backend_ready", () => false);
    bridge.failListen.add("backend-ready");
    const wait = waitForBackend();
    await vi.advanceTimersByTimeAsync(WAIT_LIMIT_MS - 1);
    expect(await peek(wait)).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    await expect(wait).resolves.toBe("timedOut");
  });
});
