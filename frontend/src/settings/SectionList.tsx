import { Children, Fragment, startTransition, useEffect, useState, type ReactNode } from "react";
import { afterPaint } from "@/lib/frames";

// The sections drawn with the group; the others follow one per painted frame. Built in one go, a
// group of many sections (selects, sliders, tooltips, the rule list) holds the page for longer than
// a frame when it opens.
const FIRST_SECTIONS = 1;

/**
 * How many of `total` items are drawn: `first` at once, then one more after each painted frame.
 * The next item waits for the frame that shows the one before: in the real window a frame's own
 * style, layout and painting of a new section cost as much as building it, and items added one per
 * task ran several into the same frame there. A hidden page, which paints none, gets one per task.
 */
function useItemsInTurn(total: number, first: number): number {
  const [count, setCount] = useState(first);
  useEffect(() => {
    if (count >= total) return;
    return afterPaint(() => startTransition(() => setCount((shown) => shown + 1)));
  }, [count, total]);
  return Math.min(count, total);
}

/** A group's sections top to bottom, a separator line between each two; empty entries are left out. */
export function SectionList({ children }: { children: ReactNode }) {
  const sections = Children.toArray(children);
  const shown = useItemsInTurn(sections.length, FIRST_SECTIONS);
  return (
    <div className="[&>*+*]:mt-6">
      {sections.slice(0, shown).map((section, index) => (
        <Fragment key={index}>
          {index > 0 && <hr className="border-border" />}
          {section}
        </Fragment>
      ))}
    </div>
  );
}
