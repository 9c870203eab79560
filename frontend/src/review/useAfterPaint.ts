// A value that follows its source once the frame showing the source's other effects has been
// painted: expensive views (the sidebar's regrouping) then never hold back the frame that shows
// a decision or a slider step. Changes that come faster than frames collapse into the last one.
import { startTransition, useEffect, useState } from "react";

/** A window that is hidden gets no frames; the timer stands in. */
const HIDDEN_FALLBACK_MS = 100;

/**
 * `first` is what is shown until the first frame has been painted (the value itself by default):
 * a view that mounts with an expensive value can then paint its frame before it does the work.
 */
export function useAfterPaint<T>(value: T, first: T = value): T {
  const [shown, setShown] = useState(first);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const apply = () => {
      clearTimeout(fallback);
      cancelAnimationFrame(frame);
      startTransition(() => setShown(value));
    };
    // The frame callback runs before the paint; the task after it runs once it is done.
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(apply, 0);
    });
    const fallback = setTimeout(apply, HIDDEN_FALLBACK_MS);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(fallback);
      clearTimeout(timer);
    };
  }, [value]);
  return shown;
}
