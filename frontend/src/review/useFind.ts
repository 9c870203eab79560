// The find bar's state for the workspace: opened by Ctrl/Cmd+F, the query settles 120 ms after the
// last keystroke, matches follow the settled query and options, the current match steps around.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { findMatches, isFindShortcut, nextIndex, NO_MATCHES, previousIndex, type MatchList } from "./findMatches";

export const SETTLE_MS = 120;

export interface FindContext {
  /** The loaded document's text, or null. */
  text: string | null;
  documentId: string | null;
  isAnonymized: boolean;
  /** The review layout shows the anonymized preview. */
  isPreview: boolean;
}

export interface FindState {
  open: boolean;
  query: string;
  /** The query the matches were found for; empty until the first one settles. */
  settledQuery: string;
  caseSensitive: boolean;
  wholeWord: boolean;
  currentIndex: number;
  /** Grows with every step, also one onto the same match, so the match is brought into view again. */
  step: number;
  /** Grows with every find shortcut, so an open bar takes the focus back. */
  focusRequest: number;
  matches: MatchList;
  active: boolean;
  disabledReason: string | null;
  setQuery: (query: string) => void;
  toggleCase: () => void;
  toggleWholeWord: () => void;
  next: () => void;
  previous: () => void;
  close: () => void;
}

export function useFind({ text, documentId, isAnonymized, isPreview }: FindContext): FindState {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [settled, setSettled] = useState("");
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [wholeWord, setWholeWord] = useState(false);
  // The current match belongs to the matches it was chosen among: new matches start at their first
  // in the very render that shows them. An effect resetting it came a turn later and undid a step
  // taken as soon as the count was shown.
  const [position, setPosition] = useState<{ among: MatchList; index: number }>({ among: NO_MATCHES, index: 0 });
  const [step, setStep] = useState(0);
  const [focusRequest, setFocusRequest] = useState(0);

  const close = useCallback(() => {
    setOpen(false);
    setQuery("");
    setSettled("");
    setPosition({ among: NO_MATCHES, index: 0 });
  }, []);

  useEffect(() => {
    const timer = setTimeout(() => setSettled(query), SETTLE_MS);
    return () => clearTimeout(timer);
  }, [query]);

  useEffect(close, [documentId, close]);
  useEffect(() => {
    if (isAnonymized) close();
  }, [isAnonymized, close]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isFindShortcut(event) || !text || isAnonymized) return;
      event.preventDefault();
      setOpen(true);
      setFocusRequest((count) => count + 1);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [text, isAnonymized]);

  const active = open && !isAnonymized && !isPreview;
  const matches = useMemo(
    () => (active && settled !== "" && text ? findMatches(text, settled, { caseSensitive, wholeWord }) : NO_MATCHES),
    [active, settled, text, caseSensitive, wholeWord],
  );
  const currentIndex = position.among === matches ? position.index : 0;
  const move = (to: (index: number, count: number) => number) => {
    setPosition((last) => ({ among: matches, index: to(last.among === matches ? last.index : 0, matches.length) }));
    setStep((count) => count + 1);
  };

  return {
    open: open && !isAnonymized,
    query,
    settledQuery: settled,
    caseSensitive,
    wholeWord,
    currentIndex,
    step,
    focusRequest,
    matches,
    active,
    disabledReason: open && isPreview ? t("search.originalOnly") : null,
    setQuery,
    toggleCase: () => setCaseSensitive((on) => !on),
    toggleWholeWord: () => setWholeWord((on) => !on),
    next: () => move(nextIndex),
    previous: () => move(previousIndex),
    close,
  };
}
