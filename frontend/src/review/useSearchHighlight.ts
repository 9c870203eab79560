// Paints find matches as CSS custom highlights, so the text's own markup is never touched. The
// ranges are built once per query and layout, only for the matches in the part of the text that is
// drawn; stepping moves only the current match between the two highlights, so a one-letter query
// on a long text costs nothing per step.
import { useEffect, useLayoutEffect, useRef } from "react";
import type { MatchList, TextMatch } from "./findMatches";

export interface LocatedElement {
  element: HTMLElement;
  /** The absolute offset at which the element's text begins. */
  start: number;
}

export type LocateFn = (offset: number) => LocatedElement | null;

export interface SearchHighlightOptions {
  container: HTMLElement | null;
  matches: MatchList;
  currentIndex: number;
  locate: LocateFn;
  enabled: boolean;
  /** Any value whose change means the container's text nodes were rebuilt. */
  layoutVersion?: unknown;
  /** Any value whose change brings the current match into view again, even where the index stayed. */
  revealRequest?: unknown;
  name?: string;
  /**
   * The text offsets drawn near the view: ranges are built only for the matches that touch them
   * (the current match is painted wherever it is). Without it, every match is painted.
   */
  paintSpan?: { start: number; end: number };
  /**
   * Brings the text at an offset into the page and then calls `then`, for a text that draws only
   * the part near the view. Without it the text is taken to be in the page.
   */
  reveal?: (offset: number, then: () => void) => void;
}

/** The indices of the matches (ordered by start) that touch [start, end). */
export function matchesWithin(matches: MatchList, start: number, end: number): { from: number; to: number } {
  let low = 0;
  let high = matches.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (matches.end(middle) <= start) low = middle + 1;
    else high = middle;
  }
  let to = low;
  while (to < matches.length && matches.start(to) < end) to += 1;
  return { from: low, to };
}

interface TextIndex {
  nodes: Text[];
  /** Absolute offset (within the element) at which each node begins. */
  starts: number[];
  length: number;
}

function indexText(element: HTMLElement): TextIndex {
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  const nodes: Text[] = [];
  const starts: number[] = [];
  let length = 0;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    nodes.push(node as Text);
    starts.push(length);
    length += (node as Text).length;
  }
  return { nodes, starts, length };
}

/** The first node the offset falls in (a node's end counts as inside it); past all, the last end. */
function position(index: TextIndex, offset: number): [Text, number] {
  const { nodes, starts } = index;
  if (offset >= index.length) {
    const last = nodes[nodes.length - 1]!;
    return [last, last.length];
  }
  let low = 0;
  let high = nodes.length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (starts[middle]! + nodes[middle]!.length >= offset) high = middle;
    else low = middle + 1;
  }
  return [nodes[low]!, offset - starts[low]!];
}

/**
 * Builds ranges, reading each element's text nodes once per build. A match that runs on into the
 * next element (a long line cut over two) ends in it where that one is drawn.
 */
function rangeBuilder(locate: LocateFn): (match: TextMatch) => Range | null {
  const indexes = new Map<HTMLElement, TextIndex>();
  const indexOf = (element: HTMLElement) => {
    let index = indexes.get(element);
    if (!index) {
      index = indexText(element);
      indexes.set(element, index);
    }
    return index;
  };
  return (match) => {
    const located = locate(match.start);
    if (!located) return null;
    const index = indexOf(located.element);
    if (index.nodes.length === 0) return null;
    const next = match.end - located.start > index.length ? locate(match.end) : null;
    const [endNode, endOffset] =
      next && indexOf(next.element).nodes.length > 0
        ? position(indexOf(next.element), Math.max(0, match.end - next.start))
        : position(index, Math.max(0, match.end - located.start));
    const [startNode, startOffset] = position(index, Math.max(0, match.start - located.start));
    const range = document.createRange();
    range.setStart(startNode, startOffset);
    range.setEnd(endNode, endOffset);
    return range;
  };
}

function highlightRegistry(): HighlightRegistry | null {
  return typeof CSS !== "undefined" && "highlights" in CSS && typeof Highlight !== "undefined" ? CSS.highlights : null;
}

interface Painted {
  build: (match: TextMatch) => Range | null;
  ranges: Map<number, Range>;
  others: Highlight | null;
  current: Highlight | null;
  currentIndex: number;
}

function scrollerOf(container: HTMLElement): HTMLElement | null {
  let scroller: HTMLElement | null = container;
  while (scroller && scroller.scrollHeight <= scroller.clientHeight) scroller = scroller.parentElement;
  return scroller;
}

function scrollRangeIntoView(range: Range, container: HTMLElement, behavior: ScrollBehavior): void {
  const scroller = scrollerOf(container);
  if (!scroller) return;
  const box = range.getBoundingClientRect();
  const frame = scroller.getBoundingClientRect();
  scroller.scrollBy({ top: box.top + box.height / 2 - (frame.top + frame.height / 2), behavior });
}

function rangeInView(range: Range, container: HTMLElement): boolean {
  const scroller = scrollerOf(container);
  if (!scroller) return true;
  const box = range.getBoundingClientRect();
  const frame = scroller.getBoundingClientRect();
  return box.top >= frame.top && box.bottom <= frame.bottom;
}

/** What ends the view's following of a match: the person scrolling or pressing elsewhere. */
const OWN_SCROLL_EVENTS = ["wheel", "touchstart", "mousedown", "keydown"] as const;
/** Frames a jump's view follows its match while the text around it takes its real heights. */
const FOLLOW_FRAMES = 60;

/**
 * After a jump the text around the match is drawn for the first time, and its blocks take their
 * real heights over the next frames: the view follows the match until it has stood in view for
 * two frames, or the person scrolls. Returns the stop.
 */
function followIntoView(target: () => { range: Range; element: HTMLElement } | null): () => void {
  let frame = 0;
  let left = FOLLOW_FRAMES;
  let still = 0;
  const stop = () => {
    cancelAnimationFrame(frame);
    for (const type of OWN_SCROLL_EVENTS) window.removeEventListener(type, stop, true);
  };
  const step = () => {
    const found = target();
    if (!found) return stop();
    if (rangeInView(found.range, found.element)) still += 1;
    else {
      still = 0;
      scrollRangeIntoView(found.range, found.element, "instant");
    }
    left -= 1;
    if (still >= 2 || left <= 0) return stop();
    frame = requestAnimationFrame(step);
  };
  for (const type of OWN_SCROLL_EVENTS) window.addEventListener(type, stop, { capture: true, passive: true });
  frame = requestAnimationFrame(step);
  return stop;
}

export function useSearchHighlight({
  container,
  matches,
  currentIndex,
  locate,
  enabled,
  layoutVersion,
  revealRequest,
  name = "quelda-search",
  paintSpan,
  reveal,
}: SearchHighlightOptions): void {
  const painted = useRef<Painted | null>(null);
  const indexRef = useRef(currentIndex);
  indexRef.current = currentIndex;

  // Build: once per query, layout and name.
  useLayoutEffect(() => {
    const registry = highlightRegistry();
    const currentName = `${name}-current`;
    if (!enabled || matches.length === 0 || !container) {
      // Only a name still registered is taken away: Chromium restyles the page on every delete,
      // and with find closed this runs on each redraw of the text (a decision, a selection).
      if (registry?.has(name)) registry.delete(name);
      if (registry?.has(currentName)) registry.delete(currentName);
      painted.current = null;
      return;
    }
    const build = rangeBuilder(locate);
    const ranges = new Map<number, Range>();
    let others: Highlight | null = null;
    let current: Highlight | null = null;
    if (registry) {
      others = new Highlight();
      const { from, to } = paintSpan ? matchesWithin(matches, paintSpan.start, paintSpan.end) : { from: 0, to: matches.length };
      for (let index = from; index < to; index += 1) {
        const range = build(matches.at(index));
        if (!range) continue;
        ranges.set(index, range);
        others.add(range);
      }
      current = new Highlight();
      registry.set(name, others);
      registry.set(currentName, current);
    }
    painted.current = { build, ranges, others, current, currentIndex: -1 };
    return () => {
      registry?.delete(name);
      registry?.delete(currentName);
      if (!registry && painted.current) window.getSelection()?.removeAllRanges();
      painted.current = null;
    };
  }, [container, matches, locate, enabled, layoutVersion, name, paintSpan?.start, paintSpan?.end]);

  // Step: only the previous and the new current match change highlight.
  useLayoutEffect(() => {
    const state = painted.current;
    if (!state) return;
    const index = Math.min(currentIndex, matches.length - 1);
    if (state.currentIndex === index) return;
    const previous = state.ranges.get(state.currentIndex);
    if (previous) state.others?.add(previous);
    let range = state.ranges.get(index);
    if (!range) {
      range = state.build(matches.at(index)) ?? undefined;
      if (range) state.ranges.set(index, range);
    }
    state.currentIndex = index;
    if (state.current) {
      state.current.clear();
      if (range) {
        state.others?.delete(range);
        state.current.add(range);
      }
    } else if (range) {
      // Without custom highlights the current match becomes the page's selection; the focus stays
      // in the find input.
      const selection = window.getSelection();
      selection?.removeAllRanges();
      selection?.addRange(range);
    }
  });

  // Scroll to the current match when it changes, never because the layout moved under it.
  useEffect(() => {
    if (!enabled || matches.length === 0 || !container) return;
    const index = Math.min(indexRef.current, matches.length - 1);
    const match = matches.at(index);
    // A match drawn already is scrolled to smoothly. One far away was jumped to, and the text
    // around it is being drawn for the first time: a smooth scroll from there was cut short by the
    // view keeping its place as those blocks took their real heights, and left the match out of
    // view, so the last bit of a jump is instant too, and the view follows the match while those
    // blocks settle.
    let behavior: ScrollBehavior = "smooth";
    let following: (() => void) | null = null;
    let ended = false;
    const scroll = () => {
      const located = locate(match.start);
      if (!located) return;
      const range = painted.current?.ranges.get(index) ?? rangeBuilder(locate)(match);
      if (range) scrollRangeIntoView(range, located.element, behavior);
      else located.element.scrollIntoView({ block: "center", behavior });
      if (behavior === "instant" && !ended) {
        following = followIntoView(() => {
          const now = locate(match.start);
          const fresh = now && rangeBuilder(locate)(match);
          return now && fresh ? { range: fresh, element: now.element } : null;
        });
      }
    };
    if (reveal) {
      reveal(match.start, scroll);
      behavior = "instant";
    } else {
      scroll();
    }
    return () => {
      ended = true;
      following?.();
    };
  }, [container, matches, currentIndex, locate, enabled, reveal, revealRequest]);
}
