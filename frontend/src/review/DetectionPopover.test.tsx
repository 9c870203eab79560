import { fireEvent, render, screen, within } from "@testing-library/react";
import { createRef } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import "@/i18n";
import type { Detection } from "@/lib/api/types";
import { DetectionPopover } from "./DetectionPopover";
import { detection } from "./testDetections";

// jsdom measures nothing; the card only needs the observer to exist.
beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
});

function open(mark: Detection) {
  const handlers = { onOpenChange: vi.fn(), onConfirm: vi.fn(), onReject: vi.fn(), onReclassify: vi.fn() };
  const anchor = createRef<HTMLElement>();
  render(
    <DetectionPopover detection={mark} isOpen customLabels={[]} anchor={anchor} {...handlers}>
      <mark ref={anchor}>{mark.text}</mark>
    </DetectionPopover>,
  );
  const card = screen.getByRole("dialog");
  const buttons = within(card).getAllByRole("button");
  return { handlers, card, buttons };
}

const HINT = "You can decide once the results are saved.";

describe("DetectionPopover", () => {
  // In the order the keyboard meets them; a decision that holds already is shown and not offered.
  it.each([
    ["pending", "p1", ["Close", "Confirm", "Reject", "Reclassify"], []],
    ["confirmed", "c1", ["Close", "Confirmed", "Reject", "Reclassify"], ["Confirmed"]],
    ["rejected", "r1", ["Close", "Confirm", "Rejected", "Reclassify"], ["Rejected"]],
    ["pending", "local-1", ["Close", "Confirm", "Reject", "Reclassify"], ["Confirm", "Reject", "Reclassify"]],
  ] as const)("offers the decisions on a %s mark (%s)", (status, id, names, disabled) => {
    const { card, buttons } = open(detection({ id, status, start: 0, end: 5, text: "Alice" }));
    expect(buttons.map((button) => button.textContent?.trim() || button.getAttribute("aria-label"))).toEqual(names);
    expect(buttons.filter((button) => button.hasAttribute("disabled")).map((button) => button.textContent?.trim())).toEqual(disabled);
    // Only a streamed mark waits for the stored list, and its decisions say why.
    const provisional = id.startsWith("local-");
    expect(within(card).queryByText(HINT) !== null).toBe(provisional);
    for (const button of buttons.slice(1)) {
      const described = button.getAttribute("aria-describedby");
      expect(described && document.getElementById(described)?.textContent).toBe(provisional ? HINT : null);
    }
  });

  it.each([
    ["Confirm", "onConfirm"],
    ["Reject", "onReject"],
  ] as const)("%s decides the mark and closes the card", (name, handler) => {
    const { handlers, card } = open(detection({ id: "x1", start: 0, end: 5, text: "Alice" }));
    fireEvent.click(within(card).getByRole("button", { name }));
    expect(handlers[handler]).toHaveBeenCalledOnce();
    expect(handlers.onOpenChange).toHaveBeenCalledWith(false);
    expect(handlers[handler].mock.invocationCallOrder[0]).toBeLessThan(handlers.onOpenChange.mock.invocationCallOrder[0]!);
    const other = handler === "onConfirm" ? handlers.onReject : handlers.onConfirm;
    expect(other).not.toHaveBeenCalled();
  });
});
