import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { inSetupOrder, SETUP_ORDER_PATIENCE_MS } from "./setupOrder";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
});
afterEach(() => {
  vi.useRealTimers();
});

/** A request the test answers or fails by hand; `sent` tells whether it has left. */
function manualRequest() {
  let settle!: { answer: (value: string) => void; fail: () => void };
  const request = { sent: false, settle: () => settle };
  const send = () => {
    request.sent = true;
    return new Promise<string>((resolve, reject) => (settle = { answer: resolve, fail: () => reject(new Error("refused")) }));
  };
  return { request, send };
}

describe("inSetupOrder", () => {
  it("sends each request after the one before it was answered or failed, and hands back each answer", async () => {
    const first = manualRequest();
    const second = manualRequest();
    const third = manualRequest();
    const answers = [inSetupOrder(first.send), inSetupOrder(second.send), inSetupOrder(third.send)];
    await vi.advanceTimersByTimeAsync(0);
    expect([first.request.sent, second.request.sent, third.request.sent]).toEqual([true, false, false]);
    first.request.settle().fail();
    await expect(answers[0]).rejects.toThrow("refused");
    await vi.advanceTimersByTimeAsync(0);
    expect([second.request.sent, third.request.sent]).toEqual([true, false]);
    second.request.settle().answer("two");
    await expect(answers[1]).resolves.toBe("two");
    await vi.advanceTimersByTimeAsync(0);
    expect(third.request.sent).toBe(true);
    third.request.settle().answer("three");
    await expect(answers[2]).resolves.toBe("three");
  });

  it("lets the next request go when an answer has not come within its patience", async () => {
    const lost = manualRequest();
    const next = manualRequest();
    void inSetupOrder(lost.send);
    const answer = inSetupOrder(next.send);
    await vi.advanceTimersByTimeAsync(SETUP_ORDER_PATIENCE_MS - 1);
    expect(next.request.sent).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(next.request.sent).toBe(true);
    next.request.settle().answer("next");
    await expect(answer).resolves.toBe("next");
  });

  it("gives each request its own patience from the moment it leaves, so requests queued behind a lost answer still go one at a time", async () => {
    const lost = manualRequest();
    const queued = [manualRequest(), manualRequest(), manualRequest()];
    void inSetupOrder(lost.send);
    for (const next of queued) void inSetupOrder(next.send);
    const sent = () => queued.map((next) => next.request.sent);
    await vi.advanceTimersByTimeAsync(SETUP_ORDER_PATIENCE_MS);
    expect(sent()).toEqual([true, false, false]);
    await vi.advanceTimersByTimeAsync(SETUP_ORDER_PATIENCE_MS - 1);
    expect(sent()).toEqual([true, false, false]);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent()).toEqual([true, true, false]);
    queued[1].request.settle().answer("answered");
    await vi.advanceTimersByTimeAsync(0);
    expect(sent()).toEqual([true, true, true]);
  });
});
