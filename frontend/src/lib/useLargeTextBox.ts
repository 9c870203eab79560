// A text box that may hold a megabyte keeps its own text. A box whose every key goes through the
// page's state copies and compares the whole text each time, which at a megabyte costs more than
// the typing itself; here the page reads the box only when it needs to: at once while the text is
// short, after a pause in typing once it is long, and whenever the text is wanted (read()).
import { useCallback, useEffect, useRef, useState } from "react";

// Up to this size what the page shows about the text (a count, an enabled button) follows each key.
export const LIVE_READ_CHARS = 20_000;
export const READ_PAUSE_MS = 200;

export interface TextBoxSummary {
  length: number;
  blank: boolean;
}

/** Blank means white space only; only the ends are looked at, never the whole text. */
function isBlank(text: string): boolean {
  return text.trim() === "";
}

function summaryOf(text: string): TextBoxSummary {
  return { length: text.length, blank: isBlank(text) };
}

/**
 * `initialText` is what the box starts with (taken on mount); `keep` receives the text at every
 * read, and once more when the box goes while a read waits, so the text outlives the box.
 */
export function useLargeTextBox(initialText: string, keep: (text: string) => void) {
  const box = useRef<HTMLTextAreaElement>(null);
  const [startText] = useState(initialText);
  const [summary, setSummary] = useState(() => summaryOf(startText));
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const kept = useRef(keep);
  kept.current = keep;

  // React lets go of the box's ref as the box leaves the page, before the box's own listeners
  // are removed; an event in between (the "change" of a focused box taken away by a tab switch)
  // is read from the element it came from, which still holds the text.
  const readFrom = useCallback((element: HTMLTextAreaElement): string => {
    if (pending.current !== null) clearTimeout(pending.current);
    pending.current = null;
    const text = element.value;
    kept.current(text);
    setSummary((last) => (last.length === text.length && last.blank === isBlank(text) ? last : summaryOf(text)));
    return text;
  }, []);

  /** The box's text, now; the text it started with when it is not in the page. */
  const read = useCallback((): string => (box.current ? readFrom(box.current) : startText), [readFrom, startText]);

  const liveReads = summary.length <= LIVE_READ_CHARS;
  // The box's keys are not React's business: for every input on a text area it renders, React
  // reads the whole value (in WebKit a fresh copy of the megabyte after each edit) and writes the
  // default value back, which puts a new text node into the box and has the engine rebuild and
  // compare the megabyte again. A listener of the box's own that keeps the event from bubbling to
  // React's root spares all of that; the box stays uncontrolled, as it was.
  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const onInput = (event: Event) => {
      event.stopPropagation();
      if (liveReads) {
        readFrom(element);
        return;
      }
      if (pending.current !== null) clearTimeout(pending.current);
      pending.current = setTimeout(() => readFrom(element), READ_PAUSE_MS);
    };
    // "change" too: what a script sets and announces that way counts as much as typing.
    element.addEventListener("input", onInput);
    element.addEventListener("change", onInput);
    return () => {
      element.removeEventListener("input", onInput);
      element.removeEventListener("change", onInput);
    };
  }, [liveReads, readFrom]);

  // A box that goes while a read waits (another tab, another view) leaves its text behind.
  useEffect(() => {
    const element = box.current;
    return () => {
      if (pending.current === null) return;
      clearTimeout(pending.current);
      pending.current = null;
      if (element) kept.current(element.value);
    };
  }, []);

  return { box, initialText: startText, summary, read };
}
