import { describe, expect, it } from "vitest";
import { relativeTime } from "./relativeTime";

const NOW = Date.parse("2026-06-15T12:00:00Z");
const ago = (ms: number) => new Date(NOW - ms).toISOString();

describe.each(["en", "de"])("relativeTime in %s", (language) => {
  // The interface language decides, whatever the test run's own locale is.
  const format = new Intl.RelativeTimeFormat(language, { numeric: "auto" });

  it.each([
    ["a moment", 30_000, format.format(0, "minute")],
    ["90 seconds", 90_000, format.format(-1, "minute")],
    ["59 minutes", 59 * 60_000, format.format(-59, "minute")],
    ["an hour", 60 * 60_000, format.format(-1, "hour")],
    ["23 hours", 23 * 3_600_000 + 59 * 60_000, format.format(-23, "hour")],
    ["a day", 24 * 3_600_000, format.format(-1, "day")],
    ["29 days", 29 * 86_400_000, format.format(-29, "day")],
    ["a time stamp in the future", -5 * 60_000, format.format(0, "minute")],
  ])("words %s ago", (_, elapsed, expected) => {
    expect(relativeTime(ago(elapsed), language, NOW)).toBe(expected);
  });

  it("gives the date from 30 days on", () => {
    const stamp = ago(45 * 86_400_000);
    expect(relativeTime(stamp, language, NOW)).toBe(new Date(stamp).toLocaleDateString(language));
  });
});

it("words the same moment in the interface's language, not the system's", () => {
  expect([relativeTime(ago(5 * 60_000), "de", NOW), relativeTime(ago(5 * 60_000), "en", NOW)]).toEqual(["vor 5 Minuten", "5 minutes ago"]);
});
