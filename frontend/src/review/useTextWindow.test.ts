import { describe, expect, it } from "vitest";
import { piecesOf, runWithin } from "./useTextWindow";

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

describe("piecesOf", () => {
  // Ten blocks; block n is 10 + n px high, so every gap tells which blocks it stands for.
  const heightOf = (block: number) => 10 + block;
  const shape = (run: { first: number; last: number }, held: number[]) =>
    piecesOf(run, held, 10, heightOf).map((piece) => ("gap" in piece ? piece.gap : `#${piece.block}`));

  it.each([
    ["the run alone", { first: 3, last: 4 }, [], [10 + 11 + 12, "#3", "#4", 15 + 16 + 17 + 18 + 19]],
    ["the run at the top keeps its empty box above", { first: 0, last: 1 }, [], [0, "#0", "#1", 12 + 13 + 14 + 15 + 16 + 17 + 18 + 19]],
    ["a held block above the run", { first: 6, last: 7 }, [1], [10, "#1", 12 + 13 + 14 + 15, "#6", "#7", 18 + 19]],
    ["held blocks on both sides", { first: 4, last: 5 }, [8, 0], [0, "#0", 11 + 12 + 13, "#4", "#5", 16 + 17, "#8", 19]],
    ["held blocks within or next to the run add nothing", { first: 4, last: 5 }, [4, 5], [10 + 11 + 12 + 13, "#4", "#5", 16 + 17 + 18 + 19]],
    ["a held block right before the run leaves no gap", { first: 4, last: 5 }, [3], [10 + 11 + 12, "#3", "#4", "#5", 16 + 17 + 18 + 19]],
    ["a held block past the text is left out", { first: 8, last: 9 }, [12], [10 + 11 + 12 + 13 + 14 + 15 + 16 + 17, "#8", "#9", 0]],
  ])("%s", (_, run, held, expected) => {
    expect(shape(run, held)).toEqual(expected);
  });
});
