import { describe, expect, it } from "vitest";
import { ALL_PII_TYPES } from "@/lib/pii";
import { allTypesSelected, withAllToggled, withTypeTicked } from "./defaultTypes";

const reversed = [...ALL_PII_TYPES].reverse();

describe("default PII type edits", () => {
  it.each([
    ["all 21 in any order: deselect gives none", reversed, []],
    ["20 types: select gives all 21 in catalogue order", reversed.slice(1), [...ALL_PII_TYPES]],
    ["none: select gives all 21", [], [...ALL_PII_TYPES]],
  ])("%s", (_, types, expected) => {
    expect(withAllToggled(types)).toEqual(expected);
  });

  it.each([
    ["a ticked type goes to the end", ["EMAIL", "PERSON"], "IBAN", true, ["EMAIL", "PERSON", "IBAN"]],
    ["ticking a present type changes nothing", ["EMAIL"], "EMAIL", true, ["EMAIL"]],
    ["unticking removes the type", ["EMAIL", "PERSON"], "EMAIL", false, ["PERSON"]],
    ["unticking the last type leaves none", ["EMAIL"], "EMAIL", false, []],
  ])("%s", (_, types, type, ticked, expected) => {
    expect(withTypeTicked(types, type, ticked)).toEqual(expected);
  });

  it("knows when every type is selected", () => {
    expect(allTypesSelected(reversed)).toBe(true);
    expect(allTypesSelected(reversed.slice(1))).toBe(false);
  });
});
