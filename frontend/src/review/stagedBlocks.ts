// A streamed batch that covers the top of the text, or the stored list that replaces the streamed
// one, changes every drawn block at once: redrawing the marks of the view and of a screen above and
// below it in one frame held the real window for several hundred milliseconds on a long text. The
// blocks in the view are redrawn at once; those in the margin around it follow a few per frame.
import { useEffect, useLayoutEffect, useReducer, useRef } from "react";
import { flushSync } from "react-dom";
import { inNextFrame } from "@/lib/frames";
import type { Run } from "./useTextWindow";

/** Changed blocks in the margin redrawn with each frame, beside every changed block in the view. */
export const MARGIN_BLOCKS_PER_FRAME = 2;

/** A hidden page gets no frames; the timer stands in. */
const HIDDEN_FALLBACK_MS = 100;

/**
 * The blocks to draw now: `blocks` where a drawn block is in the view, unchanged, or within the
 * margin's `budget`; the block drawn before (`shown`) for the other changed ones, which are
 * `behind`. A block that stands for other paragraphs than before (a new text) is never held back.
 */
export function stageBlocks<B extends { paragraphs: unknown }>(
  shown: readonly B[] | null,
  blocks: readonly B[],
  run: Run,
  inView: (block: number) => boolean,
  budget = MARGIN_BLOCKS_PER_FRAME,
): { staged: readonly B[]; behind: boolean } {
  if (!shown || shown.length !== blocks.length) return { staged: blocks, behind: false };
  // A decision changes one block: when every changed block fits the margin's budget, all are drawn
  // now wherever they stand, and the view is not asked (asking reads the layout in the render).
  let changed = 0;
  for (let index = run.first; index <= run.last; index += 1) {
    const next = blocks[index]!;
    const before = shown[index]!;
    if (next !== before && next.paragraphs === before.paragraphs) changed += 1;
  }
  if (changed <= budget) return { staged: blocks, behind: false };
  let staged: B[] | null = null;
  let left = budget;
  for (let index = run.first; index <= run.last; index += 1) {
    const next = blocks[index]!;
    const before = shown[index]!;
    if (next === before || next.paragraphs !== before.paragraphs || inView(index)) continue;
    if (left > 0) {
      left -= 1;
      continue;
    }
    staged ??= blocks.slice();
    staged[index] = before;
  }
  return staged ? { staged, behind: true } : { staged: blocks, behind: false };
}

/**
 * `stageBlocks` over the blocks last drawn; while some are behind, the next frame draws the next
 * of them, until the drawn text is `blocks`.
 */
export function useStagedBlocks<B extends { paragraphs: unknown }>(blocks: readonly B[], run: Run, inView: (block: number) => boolean): readonly B[] {
  const shown = useRef<readonly B[] | null>(null);
  const [, catchUp] = useReducer((turn: number) => turn + 1, 0);
  const { staged, behind } = stageBlocks(shown.current, blocks, run, inView);
  useLayoutEffect(() => {
    shown.current = staged;
  });
  useEffect(() => {
    if (!behind) return;
    // Within the frame, before its rendering: the frame paints the blocks it took.
    return inNextFrame(() => flushSync(catchUp), HIDDEN_FALLBACK_MS);
  }, [staged, behind]);
  return staged;
}
