// A value that follows its source once the frame showing the source's other effects has been
// painted: expensive views (the sidebar's regrouping) then never hold back the frame that shows
// a decision or a slider step. Changes that come faster than frames collapse into the last one.
import { startTransition, useEffect, useState } from "react";
import { afterPaint } from "@/lib/frames";

/**
 * `first` is what is shown until the first frame has been painted (the value itself by default):
 * a view that mounts with an expensive value can then paint its frame before it does the work.
 */
export function useAfterPaint<T>(value: T, first: T = value): T {
  const [shown, setShown] = useState(first);
  useEffect(() => afterPaint(() => startTransition(() => setShown(value))), [value]);
  return shown;
}
