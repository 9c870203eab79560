import { describe, expect, it } from "vitest";
import { splitParagraphs } from "./paragraphs";
import { PARAGRAPH_ATTRIBUTE, rangeSpan, trimmedSpan } from "./selection";

describe("trimmedSpan", () => {
  it.each([
    ["  Anna  ", 0, 8, { start: 2, end: 6, text: "Anna" }],
    ["x \n Anna\t", 1, 9, { start: 4, end: 8, text: "Anna" }],
    ["a   b", 1, 4, null],
  ])("%j [%i, %i)", (text, start, end, expected) => {
    expect(trimmedSpan(text, start, end)).toEqual(expected);
  });
});

/** Renders paragraphs the way the annotated text does: plain spans and marks inside each. */
function render(text: string, marks: [number, number][] = []): HTMLElement {
  const container = document.createElement("div");
  for (const paragraph of splitParagraphs(text)) {
    const element = document.createElement("div");
    element.setAttribute(PARAGRAPH_ATTRIBUTE, String(paragraph.index));
    let cursor = paragraph.start;
    for (const [start, end] of marks.filter(([s]) => s >= paragraph.start && s < paragraph.end)) {
      element.append(text.slice(cursor, start));
      const mark = document.createElement("mark");
      mark.textContent = text.slice(start, end);
      element.append(mark);
      cursor = end;
    }
    element.append(text.slice(cursor, paragraph.end) || (paragraph.text === "" ? "\u00a0" : ""));
    container.append(element);
  }
  document.body.append(container);
  return container;
}

function textPoint(container: HTMLElement, paragraph: number, child: number, offset: number): [Node, number] {
  const element = container.querySelector(`[${PARAGRAPH_ATTRIBUTE}="${paragraph}"]`)!;
  let node: Node = element.childNodes[child]!;
  if (node.nodeType !== Node.TEXT_NODE) node = node.firstChild!;
  return [node, offset];
}

describe("rangeSpan", () => {
  const text = "Hi 👋 Anna Berg 🎉\n\nBy 😀 Carl";

  it("counts UTF-16 code units before, inside and across marks and paragraphs", () => {
    const container = render(text, [[6, 10]]);
    const paragraphs = splitParagraphs(text);
    const range = document.createRange();
    // From just inside the mark ("nna") to the end of "Carl" two paragraphs further down.
    range.setStart(...textPoint(container, 0, 1, 1));
    range.setEnd(...textPoint(container, 2, 0, 10));
    const span = rangeSpan(range, container, text, paragraphs)!;
    expect(span.text).toBe(text.slice(7));
    expect(span).toMatchObject({ start: 7, end: text.length });
    expect(text.slice(span.start, span.end)).toBe(span.text);
  });

  it("trims blanks around the selection and ignores one of blanks only", () => {
    const container = render(text, [[6, 10]]);
    const paragraphs = splitParagraphs(text);
    const range = document.createRange();
    range.setStart(...textPoint(container, 0, 0, 5)); // the blank after 👋
    range.setEnd(...textPoint(container, 0, 2, 1)); // the blank after the mark
    expect(rangeSpan(range, container, text, paragraphs)).toEqual({ start: 6, end: 10, text: "Anna" });
    range.setStart(...textPoint(container, 0, 2, 0));
    range.setEnd(...textPoint(container, 0, 2, 1));
    expect(rangeSpan(range, container, text, paragraphs)).toBeNull();
  });

  it("ignores a selection that leaves the container", () => {
    const container = render(text);
    const outside = document.createElement("p");
    outside.textContent = "outside";
    document.body.append(outside);
    const range = document.createRange();
    range.setStart(...textPoint(container, 0, 0, 0));
    range.setEnd(outside.firstChild!, 3);
    expect(rangeSpan(range, container, text, splitParagraphs(text))).toBeNull();
  });
});
