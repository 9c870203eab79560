import { render, waitFor } from "@testing-library/react";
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

describe("AnnotatedText", () => {
  it("brings a long text in step by step until every paragraph is there, and starts over for the next text", async () => {
    const { container, rerender } = render(view(lines(1000, "first")));
    const atFirst = paragraphs(container).length;
    expect(atFirst).toBeGreaterThan(0);
    expect(atFirst).toBeLessThan(1000);
    await waitFor(() => expect(paragraphs(container)).toHaveLength(1000));
    expect(paragraphs(container)[999]!.textContent).toBe("first 999");

    rerender(view(lines(900, "second")));
    expect(paragraphs(container).length).toBeLessThan(900);
    await waitFor(() => expect(paragraphs(container)).toHaveLength(900));
  });
});
