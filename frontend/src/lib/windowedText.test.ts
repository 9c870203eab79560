import { describe, expect, it } from "vitest";
import { heldRange, offsetOfPoint, piecesText } from "./windowedText";

// Seven lines in units of one line each; units 2, 3 and 5 are drawn, boxes stand in for the rest.
const PIECES = ["aa\r\n", "bb\n", "cc\n", "d📎e\u0301\n", "ee\n", "ff\n", "gg"];
const TEXT = PIECES.join("");
const ATTRIBUTE = "data-unit";

function drawnView() {
  const page = document.createElement("div");
  page.innerHTML = `<p>before</p><div id="view"><div class="gap"></div><div ${ATTRIBUTE}="2">cc\n</div><div ${ATTRIBUTE}="3"><span>d📎</span><mark>e\u0301</mark>\n</div><div class="gap"></div><div ${ATTRIBUTE}="5">ff\n</div><div class="gap"></div></div><p>after</p>`;
  document.body.replaceChildren(page);
  const element = page.querySelector<HTMLElement>("#view")!;
  const unit = (index: number) => element.querySelector(`[${ATTRIBUTE}="${index}"]`)!;
  return { page, element, unit };
}

describe("offsetOfPoint", () => {
  const { page, element, unit } = drawnView();
  const text = piecesText(TEXT, PIECES);
  const view = { element, attribute: ATTRIBUTE };
  const start = (index: number) => TEXT.indexOf(PIECES[index]!);

  it.each<[string, Node, number, "start" | "end", number]>([
    ["before the view, as a start", page, 0, "start", 0],
    ["after the view, as an end", page, 3, "end", TEXT.length],
    ["in a drawn unit's text", unit(2).firstChild!, 1, "start", start(2) + 1],
    ["after an emoji, in code units", unit(3).firstChild!.firstChild!, 3, "end", start(3) + 3],
    ["inside a mark after a combining accent", unit(3).querySelector("mark")!.firstChild!, 2, "end", start(3) + 5],
    ["at the view's start, as a start: the text above the drawn units", element, 0, "start", 0],
    ["at the view's start, as an end: up to the first drawn unit", element, 0, "end", start(2)],
    ["before the gap between drawn units, as a start: the gap is taken in", element, 3, "start", start(4)],
    ["before the gap between drawn units, as an end: up to the next drawn unit", element, 3, "end", start(5)],
    ["at the view's end, as an end: the text below the drawn units", element, element.childNodes.length, "end", TEXT.length],
  ])("%s", (_, node, offset, edge, expected) => {
    expect(offsetOfPoint(view, text, node, offset, edge)).toBe(expected);
  });
});

describe("heldRange", () => {
  it.each([
    ["nothing held: the items near the view", [], [3, 4, 5, 6, 7]],
    ["a selection's start far above and its end in the view", [0, 5], [0, 3, 4, 5, 6, 7]],
    ["a selection's end far below", [6, 40], [3, 4, 5, 6, 7, 40]],
    ["held items past the list are left out", [1, 60], [1, 3, 4, 5, 6, 7]],
  ])("%s", (_, held, expected) => {
    expect(heldRange(held)({ startIndex: 4, endIndex: 6, overscan: 1, count: 50 })).toEqual(expected);
  });
});
