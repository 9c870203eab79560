import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { afterPaint, inNextFrame } from "./frames";

// Frames come every 16 ms under the fake clock.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function setVisibility(state: DocumentVisibilityState): void {
  vi.spyOn(document, "visibilityState", "get").mockReturnValue(state);
  document.dispatchEvent(new Event("visibilitychange"));
}

describe("work within the next frame", () => {
  it.each([
    { case: "runs at the frame, not at the stall timer as well", frames: true, stallMs: 100, cancelled: false, ranAt: 16 },
    { case: "runs at the stall timer where no frame comes (a hidden page)", frames: false, stallMs: 100, cancelled: false, ranAt: 100 },
    { case: "waits for the frame however long it takes without a stall timer", frames: false, stallMs: undefined, cancelled: false, ranAt: null },
    { case: "never runs once cancelled, by the frame or the timer", frames: true, stallMs: 100, cancelled: true, ranAt: null },
  ] as const)("$case", ({ frames, stallMs, cancelled, ranAt }) => {
    if (!frames) vi.stubGlobal("requestAnimationFrame", () => 1);
    const runs: number[] = [];
    const started = Date.now();
    const cancel = inNextFrame(() => runs.push(Date.now() - started), stallMs);
    if (cancelled) cancel();
    vi.advanceTimersByTime(10_000);
    expect(runs).toEqual(ranAt === null ? [] : [ranAt]);
    // A cancel after the run changes nothing.
    cancel();
    expect(runs).toHaveLength(ranAt === null ? 0 : 1);
  });
});

describe("work after the painted frame", () => {
  it.each([
    { case: "runs in the task after the next frame, not at the frame", page: "visible", frames: true, cancelled: false, ranWithin: [17, 20] },
    { case: "waits for a late frame however long it takes", page: "visible", frames: false, cancelled: false, ranWithin: null },
    { case: "runs in the next task on a hidden page", page: "hidden", frames: false, cancelled: false, ranWithin: [0, 1] },
    { case: "runs when the page is hidden while it waits", page: "hidden at 50 ms", frames: false, cancelled: false, ranWithin: [50, 50] },
    { case: "never runs once cancelled", page: "visible", frames: true, cancelled: true, ranWithin: null },
  ] as const)("$case, and once only", ({ page, frames, cancelled, ranWithin }) => {
    if (!frames) vi.stubGlobal("requestAnimationFrame", () => 1);
    if (page === "hidden") setVisibility("hidden");
    const runs: number[] = [];
    const started = Date.now();
    const cancel = afterPaint(() => runs.push(Date.now() - started));
    if (cancelled) cancel();
    // The frame's own callback, at 16 ms, runs before the frame is painted: nothing may run with it.
    vi.advanceTimersByTime(16);
    if (page !== "hidden") expect(runs).toEqual([]);
    if (page === "hidden at 50 ms") {
      vi.advanceTimersByTime(34);
      setVisibility("hidden");
    }
    vi.advanceTimersByTime(10_000);
    if (ranWithin === null) expect(runs).toEqual([]);
    else {
      expect(runs).toHaveLength(1);
      expect(runs[0]).toBeGreaterThanOrEqual(ranWithin[0]);
      expect(runs[0]).toBeLessThanOrEqual(ranWithin[1]);
    }
    // Hiding the page later runs what still waits, and nothing twice.
    setVisibility("hidden");
    vi.advanceTimersByTime(10_000);
    expect(runs).toHaveLength(cancelled ? 0 : 1);
  });
});
