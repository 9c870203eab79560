// Which paragraphs lie within three container heights of the visible area: only they carry marks
// and popovers. One observer for the container, rebuilt when the number of paragraphs changes.
import { useCallback, useEffect, useRef, useState } from "react";

export const PARAGRAPH_SELECTOR = "[data-paragraph-index]";

export interface VisibleParagraphs {
  visible: ReadonlySet<number>;
  /** Each paragraph element registers itself when it mounts (and with null when it goes). */
  register: (element: HTMLElement | null) => void;
}

export function useVisibleParagraphs(container: HTMLElement | null, paragraphCount: number): VisibleParagraphs {
  const [visible, setVisible] = useState<ReadonlySet<number>>(() => new Set());
  const observer = useRef<IntersectionObserver | null>(null);

  useEffect(() => {
    if (!container || typeof IntersectionObserver === "undefined") return;
    const margin = `${3 * container.clientHeight}px 0px`;
    const created = new IntersectionObserver(
      (entries) => {
        setVisible((previous) => {
          let next: Set<number> | null = null;
          for (const entry of entries) {
            const index = Number((entry.target as HTMLElement).dataset.paragraphIndex);
            if (entry.isIntersecting === previous.has(index) && (next === null || entry.isIntersecting === next.has(index))) continue;
            next ??= new Set(previous);
            if (entry.isIntersecting) next.add(index);
            else next.delete(index);
          }
          return next ?? previous;
        });
      },
      { root: container, rootMargin: margin, threshold: 0 },
    );
    observer.current = created;
    for (const element of container.querySelectorAll<HTMLElement>(PARAGRAPH_SELECTOR)) created.observe(element);
    return () => {
      created.disconnect();
      observer.current = null;
    };
  }, [container, paragraphCount]);

  const register = useCallback((element: HTMLElement | null) => {
    if (element) observer.current?.observe(element);
  }, []);

  return { visible, register };
}
