import { describe, expect, it } from "vitest";
import { BLOCK_SIZE, blockStarts } from "./cutText";
import { splitParagraphs } from "./paragraphs";

describe("the review's blocks", () => {
  const lines = (count: number, length = 3) => Array.from({ length: count }, () => "x".repeat(length)).join("\n");
  it.each([
    ["one paragraph", "", 100, [0]],
    ["a block's paragraphs", lines(BLOCK_SIZE), 1000, [0]],
    ["one paragraph more", lines(BLOCK_SIZE + 1), 1000, [0, BLOCK_SIZE]],
    // Paragraphs of 9 characters and a line feed: three fit a budget of 30 (the last without its line feed).
    ["the budget before the count", lines(7, 9), 30, [0, 3, 6]],
    // A line cut into pieces: each piece fills a block of its own.
    ["a long line between short ones", `ab\n${"y".repeat(25)}\ncd`, 10, [0, 1, 2, 3]],
  ])("%s", (_name, text, budget, expected) => {
    expect(blockStarts(splitParagraphs(text, budget), budget)).toEqual(expected);
  });
});
