import { useEffect, useRef } from "react";

/** Sent on the window after every change of detection rules and after a profile or preset is applied. */
export const rulesChangedEvent = "quelda:rules-updated";

export function notifyRulesChanged(): void {
  window.dispatchEvent(new Event(rulesChangedEvent));
}

/** Calls the handler on every rules change while the component is mounted; the newest handler is used. */
export function useRulesChanged(handler: () => void): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    const listener = () => latest.current();
    window.addEventListener(rulesChangedEvent, listener);
    return () => window.removeEventListener(rulesChangedEvent, listener);
  }, []);
}
