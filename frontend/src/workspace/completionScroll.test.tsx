import { render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useCompletionScroll } from "./DocumentViewer";

function Viewer({ stage }: { stage: string }) {
  useCompletionScroll(stage);
  return (
    <div className="overflow-y-auto" data-testid="scroller">
      <mark className="quelda-highlight">Greta Wolf</mark>
    </div>
  );
}

describe("the first highlight brought into view when a run completes", () => {
  let broughtIntoView: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    vi.useFakeTimers();
    broughtIntoView = vi.fn();
    Element.prototype.scrollIntoView = broughtIntoView as unknown as Element["scrollIntoView"];
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ["a view left where it was", 0, 1],
    ["a view the person scrolled before it happens", 640, 0],
  ])("%s", (_, scrolledBy, expected) => {
    const { rerender, getByTestId } = render(<Viewer stage="detecting" />);
    rerender(<Viewer stage="complete" />);
    getByTestId("scroller").scrollTop += scrolledBy;
    vi.runAllTimers();
    expect(broughtIntoView).toHaveBeenCalledTimes(expected);
  });
});
