// A wait for an answer that may never come is offered a way out once it has lasted a while; a
// Cancel shown at once would invite leaving waits that are only a moment long.
import { useEffect, useState } from "react";

export const LONG_WAIT_MS = 4_000;

/** True once `waiting` has held for `afterMs` without a break; false again as soon as it ends. */
export function useLongWait(waiting: boolean, afterMs = LONG_WAIT_MS): boolean {
  const [long, setLong] = useState(false);
  useEffect(() => {
    setLong(false);
    if (!waiting) return;
    const timer = setTimeout(() => setLong(true), afterMs);
    return () => clearTimeout(timer);
  }, [waiting, afterMs]);
  return waiting && long;
}
