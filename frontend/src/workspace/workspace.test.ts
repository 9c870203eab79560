import { beforeEach, describe, expect, it } from "vitest";
import i18n from "@/i18n";
import type { DetectionInputs, DetectionRule } from "@/lib/api/types";
import { documentWarnings } from "./DocumentWarningsBanner";
import { BLOCK_LINES, textBlocks } from "./PlainLayout";
import { redetectPending } from "./redetect";
import { detectionLabels } from "./ReviewLayout";
import { ruleLabels, ruleSignature } from "./useRuleData";

beforeEach(async () => {
  await i18n.changeLanguage("en");
});

const rule = (id: string, enabled: boolean, label: string | null = null): DetectionRule => ({
  id,
  term: id,
  kind: "always_flag",
  rule_type: "term",
  pii_type: label ? "OTHER" : "PERSON",
  label,
  case_sensitive: false,
  whole_word: true,
  enabled,
  hit_count: 0,
  last_hit_at: null,
});

describe("rule data", () => {
  it("signs the enabled rules by their ids sorted as text and collects every rule's label", () => {
    const rules = [rule("r10", true, "Case"), rule("r9", true), rule("R1", false, "Aktenzeichen"), rule("r2", true, "Case")];
    expect(ruleSignature(rules)).toBe("r10,r2,r9");
    expect(ruleLabels(rules)).toEqual(["Aktenzeichen", "Case"]);
    expect(ruleSignature([])).toBe("");
  });
});

describe("the hint to re-detect", () => {
  const inputs: DetectionInputs = { language: "de", depth: "fast", ruleSig: "r1" };
  const settings = { detectionLanguage: "de", detectionDepth: "fast" };
  const rules = { labels: [], signature: "r1", loaded: true };
  it.each([
    ["the same settings and rules", inputs, rules, settings, false],
    ["another language", inputs, rules, { ...settings, detectionLanguage: "both" }, true],
    ["another depth", inputs, rules, { ...settings, detectionDepth: "thorough" }, true],
    ["a rule switched on since", inputs, { ...rules, signature: "r1,r2" }, settings, true],
    ["rules not loaded", inputs, { ...rules, signature: "r1,r2", loaded: false }, settings, false],
    ["no run inputs", null, { ...rules, signature: "r2" }, settings, false],
  ])("with %s: %s", (_case, given, ruleData, current, shown) => {
    expect(redetectPending(given, ruleData, current)).toBe(shown);
  });
});

describe("document warnings", () => {
  it("puts the text-recognition notice first for an OCR extraction, once", () => {
    const truncated = { code: "SPREADSHEET_TRUNCATED", message: "m" };
    expect(documentWarnings([truncated], "pdf_ocr").map((w) => w.code)).toEqual(["OCR_APPLIED", "SPREADSHEET_TRUNCATED"]);
    const applied = { code: "OCR_APPLIED", message: "x" };
    expect(documentWarnings([applied], "ocr")).toEqual([applied]);
    expect(documentWarnings([], "text")).toEqual([]);
    expect(documentWarnings([], null)).toEqual([]);
  });
});

describe("detection labels", () => {
  it("offers the distinct custom labels of OTHER detections only", () => {
    const d = (pii_type: string, metadata_json?: string) =>
      ({ id: "x", start: 0, end: 1, text: "x", pii_type, confidence: 1, source: "rule", status: "pending", metadata_json }) as const;
    expect(
      detectionLabels([
        d("OTHER", '{"custom_label":"Case"}'),
        d("OTHER", '{"custom_label":"Az"}'),
        d("OTHER", '{"custom_label":"Case"}'),
        d("PERSON", '{"custom_label":"Nope"}'),
        d("OTHER", "not json"),
        d("OTHER"),
      ]),
    ).toEqual(["Az", "Case"]);
  });
});

describe("the plain text's blocks", () => {
  const lines = (count: number, last = "") => Array.from({ length: count }, (_, i) => `line ${i}`).join("\n") + last;
  it.each([
    ["empty", "", 1],
    ["one line", "a", 1],
    ["one line and its line feed", "a\n", 1],
    ["a block's lines", lines(BLOCK_LINES), 1],
    ["a block's lines and a line feed", lines(BLOCK_LINES, "\n"), 1],
    ["a block's lines and one more", lines(BLOCK_LINES + 1), 2],
    ["blank lines at a block's edge", `${lines(BLOCK_LINES, "\n")}\n\n${lines(3)}`, 2],
    ["three blocks and a bit", lines(3 * BLOCK_LINES + 8), 4],
  ])("joins back to the text (%s)", (_name, text, count) => {
    const blocks = textBlocks(text);
    expect(blocks.join("")).toBe(text);
    expect(blocks).toHaveLength(count);
    for (const block of blocks.slice(0, -1)) expect(block.split("\n")).toHaveLength(BLOCK_LINES + 1);
  });
});
