import { render, screen, waitFor } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useFind, type FindState } from "./useFind";

const TEXT = "eins, zwei, drei: ein Vorgang";

function Probe({ onFind }: { onFind: (find: FindState) => void }) {
  const find = useFind({ text: TEXT, documentId: "doc", isAnonymized: false, isPreview: false });
  onFind(find);
  const { open, setQuery } = find;
  useEffect(() => {
    if (open) setQuery("ei");
  }, [open, setQuery]);
  return <output>{find.matches.length > 0 ? `${find.currentIndex + 1} / ${find.matches.length}` : ""}</output>;
}

describe("useFind", () => {
  // The page's own scheduling, as in the running app: no act() batching the steps together.
  const withAct = (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT;
  beforeEach(() => {
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
  });
  afterEach(() => {
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = withAct;
  });

  it("keeps a step taken as soon as the count of new matches is shown", async () => {
    let latest: FindState | null = null;
    render(<Probe onFind={(find) => (latest = find)} />);
    const count = screen.getByRole("status");
    // The step comes in the very turn the count appears, before anything the page does after it.
    const stepped = new Promise<void>((resolve) => {
      const observer = new MutationObserver(() => {
        if (!count.textContent) return;
        observer.disconnect();
        latest!.next();
        resolve();
      });
      observer.observe(count, { subtree: true, childList: true, characterData: true });
    });
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "f", ctrlKey: true, bubbles: true }));
    await stepped;
    await waitFor(() => expect(count.textContent).toBe("2 / 4"));
    // Nothing that comes later takes the step back.
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(count.textContent).toBe("2 / 4");
  });
});
