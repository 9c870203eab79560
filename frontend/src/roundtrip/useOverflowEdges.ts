import { useLayoutEffect, useRef, useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";

export interface OverflowEdges {
  /** Content lies hidden before the visible part. */
  start: boolean;
  /** Content lies hidden after the visible part. */
  end: boolean;
}

const NONE: OverflowEdges = { start: false, end: false };

/** Where a sideways-scrolling box hides content, kept current on scrolling, resizing and a language switch. */
export function useOverflowEdges<T extends HTMLElement>(): [RefObject<T | null>, OverflowEdges] {
  const ref = useRef<T>(null);
  const [edges, setEdges] = useState<OverflowEdges>(NONE);
  const { i18n } = useTranslation();
  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return;
    const measure = () => {
      // A pixel of slack: fractional widths must not count as hidden content.
      const start = box.scrollLeft > 1;
      const end = box.scrollLeft + box.clientWidth < box.scrollWidth - 1;
      setEdges((previous) => (previous.start === start && previous.end === end ? previous : { start, end }));
    };
    measure();
    box.addEventListener("scroll", measure, { passive: true });
    // Every browser engine has it; a test document without layout may not.
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(box);
    for (const child of box.children) observer?.observe(child);
    return () => {
      box.removeEventListener("scroll", measure);
      observer?.disconnect();
    };
  }, [i18n.language]);
  return [ref, edges];
}
