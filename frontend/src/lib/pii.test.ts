import { describe, expect, it } from "vitest";
import type { Detection } from "@/lib/api/types";
import {
  ALL_PII_TYPES,
  RECLASSIFY_GROUPS,
  RULE_EDITOR_TYPE_ORDER,
  confidenceBand,
  confidencePercent,
  confidenceTextColor,
  formatSources,
  getCustomLabel,
  getPiiColors,
} from "./pii";

const detection = (metadata_json?: string): Detection => ({
  id: "d1",
  start: 0,
  end: 3,
  text: "Ann",
  pii_type: "OTHER",
  confidence: 0.9,
  source: "manual",
  status: "pending",
  metadata_json,
});

describe("PII catalogue", () => {
  it("has 21 distinct codes, every one in exactly one reclassify group and in the rule editor order", () => {
    expect(new Set(ALL_PII_TYPES).size).toBe(21);
    const grouped = RECLASSIFY_GROUPS.flatMap((group) => group.types);
    expect([...grouped].sort()).toEqual([...ALL_PII_TYPES].sort());
    expect(RULE_EDITOR_TYPE_ORDER.slice(0, 5)).toEqual(["PERSON", "EMAIL", "PHONE", "ADDRESS", "IBAN"]);
    expect([...RULE_EDITOR_TYPE_ORDER].sort()).toEqual([...ALL_PII_TYPES].sort());
  });

  it.each([
    ["PERSON", { bg: "bg-blue-100 dark:bg-blue-900/40", border: "border-blue-400 dark:border-blue-500", text: "text-blue-900 dark:text-blue-200" }],
    ["BANK_ACCOUNT", { bg: "bg-amber-200 dark:bg-amber-800/50", border: "border-amber-600 dark:border-amber-400", text: "text-amber-950 dark:text-amber-100" }],
    ["LOCATION", { bg: "bg-gray-100 dark:bg-gray-700/40", border: "border-gray-400 dark:border-gray-500", text: "text-gray-900 dark:text-gray-200" }],
    ["NOT_A_TYPE", { bg: "bg-slate-100 dark:bg-slate-700/40", border: "border-slate-400 dark:border-slate-500", text: "text-slate-900 dark:text-slate-200" }],
    ["constructor", { bg: "bg-slate-100 dark:bg-slate-700/40", border: "border-slate-400 dark:border-slate-500", text: "text-slate-900 dark:text-slate-200" }],
    ["toString", { bg: "bg-slate-100 dark:bg-slate-700/40", border: "border-slate-400 dark:border-slate-500", text: "text-slate-900 dark:text-slate-200" }],
    ["__proto__", { bg: "bg-slate-100 dark:bg-slate-700/40", border: "border-slate-400 dark:border-slate-500", text: "text-slate-900 dark:text-slate-200" }],
  ])("draws %s with its colour classes", (type, colors) => {
    expect(getPiiColors(type)).toEqual(colors);
  });

  it.each([
    [0.9, "high", "90%"],
    [0.6, "medium", "60%"],
    [0.899, "medium", "90%"],
    [0.5999, "low", "60%"],
    [0, "low", "0%"],
  ])("puts confidence %s in band %s and shows %s", (confidence, band, percent) => {
    expect(confidenceBand(confidence)).toBe(band);
    expect(confidencePercent(confidence)).toBe(percent);
  });

  it("colours the confidence text by band", () => {
    expect(confidenceTextColor(0.95)).toBe("text-green-700 dark:text-green-400");
    expect(confidenceTextColor(0.7)).toBe("text-amber-700 dark:text-amber-400");
    expect(confidenceTextColor(0.1)).toBe("text-red-600 dark:text-red-400");
  });
});

describe("formatSources", () => {
  const t = (key: string) =>
    ({
      "review.sourcePattern": "Pattern match",
      "review.sourceNer": "Model",
      "review.sourceSlm": "Model",
      "review.sourceRule": "Rule",
      "review.sourceManual": "Manual",
    })[key] ?? key;

  it.each([
    ["", ""],
    ["ner,slm", "Model"],
    ["pattern,rule", "Pattern match · Rule"],
    [" pattern , ,rule ", "Pattern match · Rule"],
    ["pattern,custom", "Pattern match · custom"],
    ["constructor", "constructor"],
  ])("shows %j as %j", (source, shown) => {
    expect(formatSources(source, t)).toBe(shown);
  });
});

describe("getCustomLabel", () => {
  it.each([
    [undefined, undefined],
    ["not json", undefined],
    ["[1]", undefined],
    ["\"text\"", undefined],
    ['{"custom_label": 5}', undefined],
    ['{"other": "x"}', undefined],
    ['{"custom_label": " Case File "}', " Case File "],
  ])("reads %j as %j", (metadata, label) => {
    expect(getCustomLabel(detection(metadata))).toBe(label);
  });

  it("reads a record again once the store replaced it by a new object", () => {
    const first = detection('{"custom_label": "A"}');
    expect(getCustomLabel(first)).toBe("A");
    expect(getCustomLabel({ ...first, metadata_json: '{"custom_label": "B"}' })).toBe("B");
  });
});
