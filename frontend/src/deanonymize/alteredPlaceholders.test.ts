import { describe, expect, it } from "vitest";
import { alteredPlaceholders } from "./alteredPlaceholders";

describe("altered placeholders", () => {
  it.each([
    ["lower case", "Dear [person_1],", ["[person_1]"]],
    ["brackets lost", "Dear PERSON_1, call PHONE_2.", ["PERSON_1", "PHONE_2"]],
    ["a blank for the underscore", "Dear [PERSON 1],", ["[PERSON 1]"]],
    ["escaped brackets (Markdown)", "Dear \\[PERSON_1\\],", ["\\[PERSON_1\\]"]],
    ["a short word", "at ORG_3 and [org 4]", ["ORG_3", "[org 4]"]],
    ["each once, in order", "[person_2] and PERSON_1 and [person_2]", ["[person_2]", "PERSON_1"]],
    // Exact placeholders are the restore's own business, and capitals with a number are not all placeholders.
    ["exact placeholders", "Dear [PERSON_1], see [EMAIL_2].", []],
    ["ordinary words with numbers", "COVID_19, MAX_VALUE_2, person_1, ISO 9001, [1]", []],
    ["a placeholder inside a longer name", "XPERSON_1 and PERSON_1X", []],
  ])("%s", (_case, text, expected) => {
    expect(alteredPlaceholders(text)).toEqual(expected);
  });
});
