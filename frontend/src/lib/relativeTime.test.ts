import { describe, expect, it } from "vitest";
import { relativeTime } from "./relativeTime";

describe("relativeTime", () => {
  const now = Date.parse("2026-03-15T12:00:00Z");
  const before = (ms: number) => new Date(now - ms).toISOString();
  const format = new Intl.RelativeTimeFormat(undefined, { numeric: "auto" });

  it.each([
    [45_000, format.format(0, "minute")],
    [5 * 60_000, format.format(-5, "minute")],
    [90 * 60_000, format.format(-1, "hour")],
    [30 * 3_600_000, format.format(-1, "day")],
    [29 * 86_400_000, format.format(-29, "day")],
    [40 * 86_400_000, new Date(now - 40 * 86_400_000).toLocaleDateString()],
  ])("words a time %i ms ago as %j", (ago, text) => {
    expect(relativeTime(before(ago), now)).toBe(text);
  });
});
