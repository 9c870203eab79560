import { describe, expect, it } from "vitest";
import { runWithin } from "./useTextWindow";

// Ten paragraphs of 20 px each, one below the other from 0 to 200.
const rects = (index: number) => ({ top: index * 20, bottom: index * 20 + 20 });

describe("runWithin", () => {
  it.each([
    ["the band in the middle", 50, 110, { first: 2, last: 5 }],
    ["a band touching paragraph edges", 40, 60, { first: 1, last: 3 }],
    ["a band wider than the text", -500, 900, { first: 0, last: 9 }],
    ["a band above the text", -100, -1, { first: 0, last: -1 }],
    ["a band below the text", 201, 400, { first: 0, last: -1 }],
  ])("%s", (_, top, bottom, expected) => {
    expect(runWithin(10, rects, top, bottom)).toEqual(expected);
  });

  it("searches only the paragraphs already in the page", () => {
    expect(runWithin(3, rects, 0, 200)).toEqual({ first: 0, last: 2 });
    expect(runWithin(0, rects, 0, 200)).toEqual({ first: 0, last: -1 });
  });
});
