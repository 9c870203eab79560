import { describe, expect, it } from "vitest";
import i18n from "@/i18n";
import type { MappingEntry } from "@/lib/api/types";
import { lineBlocks } from "@/lib/textBlocks";
import { groupMapping, mappingFileName } from "./mappingGroups";
import { splitPlaceholders } from "./placeholders";
import { LLM_PREAMBLE, textForLlm } from "./preamble";

describe("the preamble for a language model", () => {
  it("is the fixed 242 characters, ending in the separator, with the text right after it", () => {
    expect(LLM_PREAMBLE).toHaveLength(242);
    expect(LLM_PREAMBLE.startsWith("IMPORTANT: The following text contains anonymized placeholders (e.g. [PERSON_1]")).toBe(true);
    expect(LLM_PREAMBLE.endsWith("with real data.\n\n---\n\n")).toBe(true);
    expect(textForLlm("[PERSON_1] wrote.")).toBe(`${LLM_PREAMBLE}[PERSON_1] wrote.`);
  });

  it("stays English in the German interface", async () => {
    await i18n.changeLanguage("de");
    try {
      expect(textForLlm("x").startsWith("IMPORTANT:")).toBe(true);
    } finally {
      await i18n.changeLanguage("en");
    }
  });
});

describe("splitPlaceholders", () => {
  const marked = (text: string) => splitPlaceholders(text).filter((p) => p.isPlaceholder).map((p) => p.text);

  it.each([
    ["Dear [PERSON_1], call [PHONE_12].", ["[PERSON_1]", "[PHONE_12]"]],
    ["[CASE_REF_3] and [BANK_ACCOUNT_1]", ["[CASE_REF_3]", "[BANK_ACCOUNT_1]"]],
    ["[Person_1] [P2_1] [PERSON_] [PERSON_x] [_A_1]", []],
    ["[[EMAIL_1]]", ["[EMAIL_1]"]],
  ])("marks %j as %j", (text, expected) => {
    expect(marked(text)).toEqual(expected);
  });

  it("keeps every character in order", () => {
    const text = "a\n[PERSON_1]\n\nb [X_2]";
    expect(splitPlaceholders(text).map((p) => p.text).join("")).toBe(text);
  });
});

describe("lineBlocks", () => {
  it("cuts after whole lines and loses nothing", () => {
    expect(lineBlocks("1\n2\n3\n4\n5", 2)).toEqual(["1\n2\n", "3\n4\n", "5"]);
    expect(lineBlocks("", 2)).toEqual([""]);
    expect(lineBlocks("a\n\n", 1)).toEqual(["a\n", "\n"]);
  });
});

const entry = (placeholder: string, pii_type: MappingEntry["pii_type"]): MappingEntry => ({
  placeholder,
  original_text: placeholder.toLowerCase(),
  pii_type,
  occurrences: 1,
});

describe("groupMapping", () => {
  it("orders groups by size, ties by first appearance, and keeps entries in order", () => {
    const mapping = [
      entry("[IBAN_1]", "IBAN"),
      entry("[PERSON_1]", "PERSON"),
      entry("[EMAIL_1]", "EMAIL"),
      entry("[PERSON_2]", "PERSON"),
      entry("[EMAIL_2]", "EMAIL"),
      entry("[PERSON_3]", "PERSON"),
      entry("[EMAIL_3]", "EMAIL"),
      entry("[DATE_1]", "DATE"),
    ];
    const groups = groupMapping(mapping);
    expect(groups.map((g) => [g.type, g.entries.length])).toEqual([
      ["PERSON", 3],
      ["EMAIL", 3],
      ["IBAN", 1],
      ["DATE", 1],
    ]);
    expect(groups[0].entries.map((e) => e.placeholder)).toEqual(["[PERSON_1]", "[PERSON_2]", "[PERSON_3]"]);
  });
});

describe("mappingFileName", () => {
  it.each<[string | null, string, string, string]>([
    ["Client: A/B", "p1", "csv", "Client_ A_B_mapping.csv"],
    ["a\\\\//b", "p1", "json", "a_b_mapping.json"],
    [null, "3f2a", "json", "3f2a_mapping.json"],
    ["", "default", "csv", "default_mapping.csv"],
    // A name that cleans down to separators would leave a file named after its suffix alone.
    [" ", "p1", "json", "p1_mapping.json"],
    [":", "p1", "json", "p1_mapping.json"],
    ["/ _ .", "p1", "csv", "p1_mapping.csv"],
    ["_a_", "p1", "csv", "_a__mapping.csv"],
  ])("%j (%s) as %s is %j", (name, id, format, expected) => {
    expect(mappingFileName(name, id, format)).toBe(expected);
  });
});
