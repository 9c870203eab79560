import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { AnnotatedText } from "./AnnotatedText";

const noop = () => undefined;

function view(text: string) {
  return (
    <AnnotatedText
      text={text}
      detections={[]}
      viewMode="original"
      enabledTypes={[]}
      confidenceThreshold={0.5}
      selectedDetectionId={null}
      customLabels={[]}
      onDetectionClick={noop}
      onConfirm={noop}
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
});
