import { describe, expect, it } from "vitest";
import type { MappingEntry } from "@/lib/api/types";
import de from "@/i18n/locales/de.json";
import en from "@/i18n/locales/en.json";
import { fillSampleResponse, samplePlaceholders } from "./sampleResponse";

const TEMPLATE = "a __P1__ b __P2__ c __P3__ d __P1__";

describe("fillSampleResponse", () => {
  it.each([
    [[], "a [PERSON_1] b [EMAIL_1] c [DATE_1] d __P1__"],
    [["[PERSON_1]"], "a [PERSON_1] b [PERSON_1] c [PERSON_1] d __P1__"],
    [["[PERSON_1]", "[IBAN_1]"], "a [PERSON_1] b [IBAN_1] c [IBAN_1] d __P1__"],
    [["[PERSON_1]", "[EMAIL_1]", "[IBAN_1]", "[PERSON_2]"], "a [PERSON_1] b [EMAIL_1] c [IBAN_1] d __P1__"],
    [["[A_$&_1]"], "a [A_$&_1] b [A_$&_1] c [A_$&_1] d __P1__"],
  ])("fills %j", (placeholders, expected) => {
    expect(fillSampleResponse(TEMPLATE, placeholders)).toBe(expected);
  });

  it("fills every marker of both languages' templates", () => {
    for (const template of [en.roundTripGuide.sampleResponse, de.roundTripGuide.sampleResponse]) {
      const reply = fillSampleResponse(template, ["[PERSON_1]", "[EMAIL_1]", "[IBAN_1]"]);
      expect(reply).not.toMatch(/__P\d__/);
      for (const placeholder of ["[PERSON_1]", "[EMAIL_1]", "[IBAN_1]"]) expect(reply).toContain(placeholder);
    }
  });
});

describe("samplePlaceholders", () => {
  it("keeps mapping order, drops empty placeholders and repeats", () => {
    const entry = (placeholder: string): MappingEntry => ({ placeholder, original_text: "x", pii_type: "PERSON", occurrences: 1 });
    const mapping = ["[PERSON_1]", "", "[EMAIL_1]", "[PERSON_1]", "[IBAN_1]"].map(entry);
    expect(samplePlaceholders(mapping)).toEqual(["[PERSON_1]", "[EMAIL_1]", "[IBAN_1]"]);
  });
});
