// A long text is drawn in blocks, and only the blocks within a screen of the view are in the page;
// the blocks above and below stand in with the heights they had when they were last drawn (or with
// an estimate before that), whether as one box each or as one box for each stretch, so the scroll
// bar, scrolling and jumps to far text land where the whole text would put them. Where a block
// stands is reckoned from the first drawn block and the heights, not read from its box: WebKit pays
// for every element of the page on every frame, even for one that skips layout, so a page that
// holds a few screens of text costs the same on a letter as on a megabyte, and a text shown afresh
// is not hundreds of boxes to build.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";

export const BLOCK_ATTRIBUTE = "data-text-block";

export interface Run {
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

/** What stands in the text's box, in order: a drawn block, or the height of the blocks between. */
export type Piece = { block: number } | { gap: number; key: string };

export interface TextWindow {
  /** The blocks drawn in the page near the view, first to last. */
  run: Run;
  /** The run and the held blocks, with the gaps above, between and below them. */
  pieces: Piece[];
  /** The height a block outside the run stands in with. */
  heightOf: (block: number) => number;
  /** Ref callback of every block element; the block's index is in its `data-text-block`. */
  register: (element: HTMLElement | null) => void;
  /**
   * Brings a block into the page and calls `then` once it is there (at once when it already is).
   * A far block is jumped to, so the blocks on the way never enter the page.
   */
  reveal: (block: number, then: () => void) => void;
  /** Whether a block reaches into the visible part of the container; true where nothing can be measured. */
  inView: (block: number) => boolean;
}

/** Drawn before the first measurement, and where nothing can be measured (a page without layout). */
const FIRST_BLOCKS = 2;

function firstRun(count: number): Run {
  return count === 0 ? NONE : { first: 0, last: Math.min(count, FIRST_BLOCKS) - 1 };
}

type Extent = { top: number; bottom: number };

/**
 * Where each of `count` blocks stands in the page: reckoned from the top of the first drawn block
 * of `drawn` and the blocks' heights (the drawn ones' are measured, so they are where they stand).
 * Null while that block is not in the page.
 */
function placeBlocks(elements: readonly HTMLElement[], drawn: Run, count: number, heightOf: (block: number) => number): ((block: number) => Extent) | null {
  const first = elements[drawn.first];
  if (drawn.last < drawn.first || !first?.isConnected) return null;
  const tops = new Float64Array(count + 1);
  for (let block = 0; block < count; block += 1) tops[block + 1] = tops[block]! + heightOf(block);
  const origin = first.getBoundingClientRect().top - tops[drawn.first]!;
  return (block) => ({ top: origin + tops[block]!, bottom: origin + tops[block + 1]! });
}

const NOTHING_HELD: readonly number[] = [];

/**
 * The window over `count` blocks of the text in `container` (the scrolling element). `source`
 * names the text: a new one starts at the top with fresh estimates. `estimate` gives a block's
 * height before it was ever drawn. The `held` blocks stay drawn wherever the view is (those
 * holding the ends of a selection: a drag that scrolls the view keeps where it began).
 */
export function useTextWindow(
  container: HTMLElement | null,
  count: number,
  source: unknown,
  estimate: (block: number) => number,
  held: readonly number[] = NOTHING_HELD,
): TextWindow {
  const [state, setState] = useState(() => ({ source, run: firstRun(count) }));
  const run = state.source === source && state.run.last < count ? state.run : firstRun(count);
  const latest = useRef({ source, count, run, estimate });
  latest.current = { source, count, run, estimate };
  const heights = useRef<{ source: unknown; values: number[] }>({ source, values: [] });
  if (heights.current.source !== source) heights.current = { source, values: [] };
  const elements = useRef<HTMLElement[]>([]);
  // The run whose blocks are in the page: the one last committed, not the one being rendered.
  const placed = useRef<Run>(NONE);
  // The block at the top of the view when the run last moved, at its offset in the text: blocks
  // drawn above it may differ from what stood in for them, and the view stays on it.
  const anchor = useRef<{ block: number; offset: number } | null>(null);
  const heightOf = useCallback(
    (block: number) => heights.current.values[block] ?? latest.current.estimate(block),
    // A new text brings new heights; the function changes with it so that memoised blocks redraw.
    [source],
  );
  const place = useCallback(() => placeBlocks(elements.current, placed.current, latest.current.count, heightOf), [heightOf]);
  const pending = useRef<{ block: number; then: () => void } | null>(null);
  const measureNow = useRef<() => void>(() => undefined);

  useEffect(() => {
    if (!container) return;
    let frame = 0;
    const measure = () => {
      cancelAnimationFrame(frame);
      frame = 0;
      const { count: total, source: current } = latest.current;
      const drawn = placed.current;
      const list = elements.current;
      // A hidden container (the review under the result) keeps what it has drawn.
      if (container.clientHeight === 0 || total === 0 || drawn.last >= total) return;
      const values = heights.current.values;
      for (let block = drawn.first; block <= drawn.last; block += 1) {
        const element = list[block];
        if (element?.isConnected) values[block] = element.getBoundingClientRect().height;
      }
      const rectOf = place();
      if (!rectOf) return;
      const box = container.getBoundingClientRect();
      const margin = container.clientHeight;
      const next = runWithin(total, rectOf, box.top - margin, box.bottom + margin);
      if (next.first === drawn.first && next.last === drawn.last) return;
      const top = runWithin(total, rectOf, box.top, box.bottom);
      anchor.current = top.first <= top.last ? { block: top.first, offset: rectOf(top.first).top - box.top + container.scrollTop } : null;
      setState((previous) =>
        previous.source === current && previous.run.first === next.first && previous.run.last === next.last ? previous : { source: current, run: next },
      );
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    measureNow.current = measure;
    container.addEventListener("scroll", schedule, { passive: true });
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(schedule);
    resized?.observe(container);
    if (container.firstElementChild) resized?.observe(container.firstElementChild);
    schedule();
    return () => {
      cancelAnimationFrame(frame);
      container.removeEventListener("scroll", schedule);
      resized?.disconnect();
      measureNow.current = () => undefined;
    };
  }, [container, count, source, place]);

  useLayoutEffect(() => {
    placed.current = run;
    const kept = anchor.current;
    anchor.current = null;
    const element = kept && elements.current[kept.block];
    if (kept && container && element?.isConnected) {
      const offset = element.getBoundingClientRect().top - container.getBoundingClientRect().top + container.scrollTop;
      if (Math.abs(offset - kept.offset) >= 1) container.scrollTop += offset - kept.offset;
    }
    const waiting = pending.current;
    if (waiting && waiting.block >= run.first && waiting.block <= run.last) {
      pending.current = null;
      waiting.then();
    }
  }, [container, run]);

  const register = useCallback((element: HTMLElement | null) => {
    if (element) elements.current[Number(element.getAttribute(BLOCK_ATTRIBUTE))] = element;
  }, []);

  const reveal = useCallback(
    (block: number, then: () => void) => {
      const { run: drawn } = latest.current;
      const element = elements.current[block];
      if (block >= drawn.first && block <= drawn.last && element?.isConnected) {
        pending.current = null;
        then();
        return;
      }
      pending.current = { block, then };
      const rectOf = container && block < latest.current.count ? place() : null;
      if (!container || !rectOf) return;
      container.scrollTop += rectOf(block).top - container.getBoundingClientRect().top - container.clientHeight / 3;
      measureNow.current();
    },
    [container, place],
  );

  const inView = useCallback(
    (block: number) => {
      if (!container || container.clientHeight === 0) return true;
      const element = elements.current[block];
      const rect = element?.isConnected ? element.getBoundingClientRect() : place()?.(block);
      if (!rect) return true;
      const box = container.getBoundingClientRect();
      return rect.bottom >= box.top && rect.top <= box.bottom;
    },
    [container, place],
  );

  // The same pieces while the drawn blocks stand (a drag moving within the run changes the held
  // blocks, not what is drawn): owners redraw on a new list.
  const lastPieces = useRef<Piece[]>([]);
  const pieces = useMemo(() => {
    const next = piecesOf(run, held, count, heightOf);
    return samePieces(next, lastPieces.current) ? lastPieces.current : next;
  }, [run.first, run.last, held, count, heightOf, estimate]);
  lastPieces.current = pieces;
  return { run, pieces, heightOf, register, reveal, inView };
}

function samePieces(a: readonly Piece[], b: readonly Piece[]): boolean {
  return (
    a.length === b.length &&
    a.every((piece, index) => {
      const other = b[index]!;
      return "gap" in piece ? "gap" in other && other.gap === piece.gap && other.key === piece.key : "block" in other && other.block === piece.block;
    })
  );
}

/** The run's blocks and the held ones, in order, with the stretches between them as gaps. */
export function piecesOf(run: Run, held: readonly number[], count: number, heightOf: (block: number) => number): Piece[] {
  const drawn: number[] = [];
  const outside = held.filter((block) => block < count && (block < run.first || block > run.last)).sort((a, b) => a - b);
  let next = 0;
  for (const block of outside) {
    if (block > run.first) break;
    if (drawn.at(-1) !== block) drawn.push(block);
    next += 1;
  }
  for (let block = run.first; block <= run.last; block += 1) drawn.push(block);
  for (const block of outside.slice(next)) if (drawn.at(-1) !== block) drawn.push(block);
  const pieces: Piece[] = [];
  let from = 0;
  for (const block of drawn) {
    let gap = 0;
    for (let between = from; between < block; between += 1) gap += heightOf(between);
    // The box above the text stands even when it is empty, so the first block never moves in the page.
    if (gap > 0 || pieces.length === 0) pieces.push({ gap, key: pieces.length === 0 ? "top" : `before-${block}` });
    pieces.push({ block });
    from = block + 1;
  }
  let after = 0;
  for (let block = from; block < count; block += 1) after += heightOf(block);
  pieces.push({ gap: after, key: "end" });
  return pieces;
}
