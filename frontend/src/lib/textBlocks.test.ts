import { describe, expect, it } from "vitest";
import { PLACEHOLDER_PATTERN } from "@/anonymize/placeholders";
import { lastAtOrBefore, lineBlocks } from "./textBlocks";

describe("a text's blocks", () => {
  it.each([
    // Whole lines while they fit.
    ["short lines", "ab\ncd\nef", 16, 8, ["ab\ncd\nef"]],
    ["the line count", "a\nb\nc\nd\ne", 2, 100, ["a\nb\n", "c\nd\n", "e"]],
    ["a long line among short ones", `a\nb\n${"c".repeat(10)}\nd`, 16, 8, ["a\nb\n", "cccccccc", "cc\nd"]],
    // A long line is cut after a blank in the budget's second half, else at the budget.
    ["after the last blank", "alpha beta gamma delta", 16, 12, ["alpha beta ", "gamma delta"]],
    ["a tab is a blank", "alpha\tbeta\tgamma", 16, 12, ["alpha\tbeta\t", "gamma"]],
    ["no blank", "abcdefghijklmnop", 16, 8, ["abcdefgh", "ijklmnop"]],
    ["a blank only early on", "ab cdefghijklmno", 16, 8, ["ab cdefg", "hijklmno"]],
    // Never inside what is drawn as one character.
    ["a surrogate pair", "abcdefg😀hij", 16, 8, ["abcdefg", "😀hij"]],
    ["a combining mark", "abcdefge\u0301xyz", 16, 8, ["abcdefg", "e\u0301xyz"]],
    ["an emoji joined by a joiner", "abcdef👩\u200d💻xyz", 16, 9, ["abcdef", "👩\u200d💻xyz"]],
    ["a skin tone", "abcdefg👍🏽xy", 16, 9, ["abcdefg", "👍🏽xy"]],
    ["a flag", "abcdef🇩🇪xyz", 16, 8, ["abcdef", "🇩🇪xyz"]],
    // Nor between a line's CR and its LF: the next block would start with an empty line.
    ["a CRLF at the budget", "abcdefgh\r\nxy", 16, 8, ["abcdefg", "h\r\nxy"]],
    ["a lone CR is a blank", "abcd\refghijkl", 16, 8, ["abcd\r", "efghijkl"]],
    ["an empty text", "", 16, 8, [""]],
  ])("%s", (_name, text, lines, budget, expected) => {
    const blocks = lineBlocks(text, lines, budget);
    expect(blocks).toEqual(expected);
    expect(blocks.join("")).toBe(text);
  });

  it.each([
    ["cut before it", "abc [PERSON_12] def", ["abc ", "[PERSON_12]", " def"]],
    ["cut after it when it starts the block", "[PERSON_12]xyzxyzxyz", ["[PERSON_12]", "xyzxyzxyz"]],
    ["a bracket that starts none", "ab[cdefghijkl", ["ab[cdefgh", "ijkl"]],
  ])("keeps a placeholder whole: %s", (_name, text, expected) => {
    expect(lineBlocks(text, 16, 9, { whole: PLACEHOLDER_PATTERN })).toEqual(expected);
  });

  it("cuts a megabyte on one line into blocks of about the budget, each ending after a blank", () => {
    const records = Array.from({ length: 5000 }, (_, i) => `Vorgang ${i} betrifft Anna Wolf, Kontakt post${i}@beispiel.org;`).join(" ");
    const blocks = lineBlocks(records, 16, 4096);
    expect(blocks.join("")).toBe(records);
    for (const block of blocks.slice(0, -1)) {
      expect(block.length).toBeGreaterThan(2048);
      expect(block.length).toBeLessThanOrEqual(4096);
      expect(block.endsWith(" ")).toBe(true);
    }
  });
});

describe("lastAtOrBefore", () => {
  it.each([
    [-1, 0],
    [0, 0],
    [3, 0],
    [4, 1],
    [9, 2],
    [99, 2],
  ])("%i lies in the stretch starting at index %i", (value, index) => {
    expect(lastAtOrBefore([0, 4, 9], value)).toBe(index);
  });
});
