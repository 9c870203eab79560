import { beforeAll, describe, expect, it } from "vitest";
import i18n from "@/i18n";
import en from "@/i18n/locales/en.json";
import { importReason, importSummary } from "./importSummary";

beforeAll(async () => {
  await i18n.changeLanguage("en");
});

const t = i18n.t.bind(i18n);

describe("importReason", () => {
  it.each(Object.entries(en.settings.rules.importErrors))("%s has its own text", (key, text) => {
    expect(importReason(key, t)).toBe(text);
  });

  it.each(["bad_csv", "something.nested", "", "rules"])("shows the unknown key %j as it is", (key) => {
    expect(importReason(key, t)).toBe(key);
  });
});

describe("importSummary", () => {
  it("is a success line without errors", () => {
    expect(importSummary({ imported: 3, skipped: 1, errors: [] }, t)).toEqual({
      tone: "success",
      message: "3 imported, 1 skipped (already present).",
    });
  });

  it("counts every problem row but lists the first five, a file-wide reason without a row", () => {
    const errors = [
      { row: 0, reason_key: "too_many_rows" },
      { row: 2, reason_key: "bad_bool" },
      { row: 3, reason_key: "made_up" },
      { row: -1, reason_key: "empty_file" },
      { row: 5, reason_key: "bad_label" },
      { row: 6, reason_key: "kind_conflict" },
      { row: 7, reason_key: "term_too_short" },
    ];
    expect(importSummary({ imported: 1, skipped: 0, errors }, t)).toEqual({
      tone: "warning",
      message: "1 imported, 0 skipped, 7 rows with problems.",
      description: [
        "row limit (1000) exceeded, remaining rows skipped",
        "Row 2: invalid true/false value",
        "Row 3: made_up",
        "the file is empty",
        "Row 5: Invalid type name (starts with a letter; letters/underscores, 2–24)",
      ].join("\n"),
    });
  });

  it.each([
    ["en", 1, "2 imported, 0 skipped, 1 row with problems."],
    ["en", 2, "2 imported, 0 skipped, 2 rows with problems."],
    ["de", 1, "2 importiert, 0 übersprungen, 1 Zeile mit Problemen."],
    ["de", 2, "2 importiert, 0 übersprungen, 2 Zeilen mit Problemen."],
  ])("counts the problem rows in %s in the plural %i takes", (language, count, message) => {
    const errors = Array.from({ length: count }, (_, index) => ({ row: index + 2, reason_key: "bad_bool" }));
    expect(importSummary({ imported: 2, skipped: 0, errors }, i18n.getFixedT(language)).message).toBe(message);
  });
});
