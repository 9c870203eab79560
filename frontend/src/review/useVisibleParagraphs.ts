// Which paragraphs lie within three container heights of the visible area: only they carry marks
// and popovers. Paragraphs stand in text order, so the set is one run of indices, found by a binary
// search over the paragraph elements once per frame that scrolled or resized something. (An
// intersection observer over every paragraph would recompute thousands of targets on each frame
// that changes the layout, such as a decision on one mark.)
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

export const PARAGRAPH_SELECTOR = "[data-paragraph-index]";

export interface VisibleParagraphs {
  visible: ReadonlySet<number>;
  /** Each paragraph element registers itself when it mounts (and with null when it goes). */
  register: (element: HTMLElement | null) => void;
}

interface Run {
  first: number;
  last: number;
}

const NONE: Run = { first: 0, last: -1 };

/**
 * The first and last of the `count` elements (in layout order) that reach into [top, bottom];
 * `rectOf` gives an element's vertical extent.
 */
export function runWithin(count: number, rectOf: (index: number) => { top: number; bottom: number }, top: number, bottom: number): Run {
  let low = 0;
  let high = count;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (rectOf(middle).bottom < top) low = middle + 1;
    else high = middle;
  }
  const first = low;
  high = count;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (rectOf(middle).top <= bottom) low = middle + 1;
    else high = middle;
  }
  return first < low ? { first, last: low - 1 } : NONE;
}

export function useVisibleParagraphs(container: HTMLElement | null, paragraphCount: number): VisibleParagraphs {
  const [run, setRun] = useState<Run>(NONE);
  const elements = useRef<HTMLElement[]>([]);
  const request = useRef<() => void>(() => undefined);

  useEffect(() => {
    if (!container) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      // Paragraphs come in over frames; the search covers those already in the page.
      const list = elements.current;
      let count = 0;
      while (count < paragraphCount && list[count]?.isConnected) count += 1;
      const box = container.getBoundingClientRect();
      const margin = 3 * container.clientHeight;
      // A container without height (hidden, not laid out) shows no paragraph.
      const next = container.clientHeight === 0 ? NONE : runWithin(count, (index) => list[index]!.getBoundingClientRect(), box.top - margin, box.bottom + margin);
      setRun((previous) => (previous.first === next.first && previous.last === next.last ? previous : next));
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    request.current = schedule;
    container.addEventListener("scroll", schedule, { passive: true });
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(schedule);
    resized?.observe(container);
    // The text's own height changes as paragraphs arrive or marks change their lines.
    if (container.firstElementChild) resized?.observe(container.firstElementChild);
    schedule();
    return () => {
      cancelAnimationFrame(frame);
      container.removeEventListener("scroll", schedule);
      resized?.disconnect();
      request.current = () => undefined;
    };
  }, [container, paragraphCount]);

  const register = useCallback((element: HTMLElement | null) => {
    if (!element) return;
    elements.current[Number(element.dataset.paragraphIndex)] = element;
    request.current();
  }, []);

  const visible = useMemo(() => {
    const set = new Set<number>();
    for (let index = run.first; index <= run.last; index += 1) set.add(index);
    return set;
  }, [run]);

  return { visible, register };
}
