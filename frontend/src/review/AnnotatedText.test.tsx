import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeAll, describe, expect, it } from "vitest";
import "@/i18n";
import type { Detection } from "@/lib/api/types";
import { AnnotatedText } from "./AnnotatedText";
import { BLOCK_CHARS } from "@/lib/textBlocks";
import { cutText } from "./cutText";
import { detection } from "./testDetections";

const noop = () => undefined;

// jsdom measures nothing; the mark's card only needs the observer to exist.
beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
});

function view(text: string, detections: readonly Detection[] = [], onDetectionClick: (detection: Detection) => void = noop, onConfirm: (detection: Detection) => void = noop) {
  return (
    <AnnotatedText
      text={text}
      detections={detections}
      viewMode="original"
      enabledTypes={["PERSON"]}
      confidenceThreshold={0.5}
      selectedDetectionId={null}
      customLabels={[]}
      onDetectionClick={onDetectionClick}
      onConfirm={onConfirm}
      onReject={noop}
      onReclassify={noop}
    />
  );
}

const lines = (count: number, prefix: string) => Array.from({ length: count }, (_, i) => `${prefix} ${i}`).join("\n");
const paragraphs = (container: HTMLElement) => container.querySelectorAll("[data-paragraph-index]");

const blocks = (container: HTMLElement) => [...container.querySelectorAll<HTMLElement>("[data-text-block]")];

describe("AnnotatedText", () => {
  // Without layout (jsdom) nothing is near a view, so the window stays at the text's start.
  it("holds the paragraphs of the first blocks in the page and stands in for the rest with one box of their height", () => {
    const { container, rerender } = render(view(lines(1000, "first")));
    const drawn = paragraphs(container);
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.length).toBeLessThan(100);
    expect(drawn[0]!.textContent).toBe("first 0");
    // The page holds the drawn blocks and a box above and below them, not an element per block.
    expect(blocks(container).every((block) => block.childElementCount > 0)).toBe(true);
    const column = blocks(container)[0]!.parentElement!;
    expect(column.childElementCount).toBe(blocks(container).length + 2);
    const [above, below] = [column.firstElementChild as HTMLElement, column.lastElementChild as HTMLElement];
    expect(Number.parseFloat(above.style.height)).toBe(0);
    // 1000 lines in blocks of 16, two of them drawn: the rest stands in with at least a line each.
    expect(Number.parseFloat(below.style.height)).toBeGreaterThan((1000 - drawn.length) * 20);

    rerender(view(lines(900, "second")));
    expect(paragraphs(container)[0]!.textContent).toBe("second 0");
    expect(paragraphs(container).length).toBe(drawn.length);
  });

  // The review of a run starts from the text as cut ahead; streamed batches, the stored list and a
  // run started afresh must each find the cut as it was, not the marks of another run.
  it("draws the runs of one text from its cut ahead, and no run's marks stay in the cut", () => {
    const text = lines(100, "line");
    const cut = cutText(text);
    const first = render(view(text));
    expect(first.container.querySelectorAll("mark").length).toBe(0);

    // A streamed batch, then the stored list (new objects at the same spans, one more).
    const streamed = [detection({ start: 0, end: 4 }), detection({ start: 7, end: 11 })];
    first.rerender(view(text, streamed));
    expect(first.container.querySelectorAll("mark").length).toBe(2);
    const stored = [...streamed.map((d) => ({ ...d, id: `stored-${d.id}` })), detection({ start: 14, end: 18 })];
    first.rerender(view(text, stored));
    expect([...first.container.querySelectorAll("mark")].map((mark) => mark.textContent)).toEqual(["line", "line", "line"]);

    expect(cut.noDetections.every((list) => list.length === 0)).toBe(true);
    expect(cut.blocks.every((block) => block.lists.every((list) => list.length === 0))).toBe(true);
    expect(cutText(text)).toBe(cut);
    first.unmount();

    // The next run of the same text: the plain text again, then its own batch only.
    const again = render(view(text));
    expect(again.container.querySelectorAll("mark").length).toBe(0);
    again.rerender(view(text, [detection({ start: 21, end: 25 })]));
    expect(again.container.querySelectorAll("mark").length).toBe(1);
  });

  // Records without line breaks: one line of many blocks' worth, as exported tables give.
  it("draws a document on one line block by block, and a mark across a cut as two parts of one detection", () => {
    const text = Array.from({ length: 2000 }, (_, i) => `Vorgang ${i} betrifft Greta Wolf;`).join(" ");
    const cut = cutText(text);
    const end = cut.paragraphs[0]!.end;
    const across = detection({ start: end - 6, end: end + 4 });
    const clicked: Detection[] = [];
    const confirmed: Detection[] = [];
    const { container } = render(view(text, [across], (d) => clicked.push(d), (d) => confirmed.push(d)));

    const drawn = [...paragraphs(container)].map((p) => p.textContent ?? "").join("");
    expect(drawn.length).toBeLessThanOrEqual(2 * BLOCK_CHARS);
    expect(text.startsWith(drawn)).toBe(true);
    const parts = [...container.querySelectorAll<HTMLElement>(`mark[data-detection-id="${across.id}"]`)];
    expect(parts.map((part) => part.textContent).join("")).toBe(text.slice(across.start, across.end));
    expect(parts).toHaveLength(2);
    fireEvent.click(parts[1]!);
    expect(clicked.map((d) => d.id)).toEqual([across.id]);
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Confirm" }));
    expect(confirmed.map((d) => d.id)).toEqual([across.id]);
  });
});
