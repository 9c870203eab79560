// The review's text cut into paragraphs and the paragraphs into blocks. The cut of the loaded text
// is kept, and made ahead in the plain layout's quiet time: the frame that swaps the plain layout
// for the review when a run starts has the review's header, toolbar and text to build, and cutting
// a long text there as well held it for tens of milliseconds more on a megabyte.
import type { Detection } from "@/lib/api/types";
import { BLOCK_CHARS } from "@/lib/textBlocks";
import { splitParagraphs, type Paragraph } from "./paragraphs";

/**
 * Paragraphs are drawn in blocks: a change costs the block that holds it, and the blocks near the
 * view are all of the text in the page. A block holds up to BLOCK_SIZE paragraphs and, unless one
 * paragraph is longer, BLOCK_CHARS characters.
 */
export const BLOCK_SIZE = 16;

export interface Block {
  paragraphs: readonly Paragraph[];
  lists: readonly Detection[][];
}

/** The index of the first paragraph of each block. */
export function blockStarts(paragraphs: readonly Paragraph[], budget = BLOCK_CHARS): number[] {
  const starts: number[] = [];
  let first = 0;
  for (let index = 0; index < paragraphs.length; index += 1) {
    const full = index - first === BLOCK_SIZE || paragraphs[index]!.end - paragraphs[first]!.start > budget;
    if (index === 0 || full) starts.push((first = index));
  }
  return starts;
}

/** Whether `held` is `lists[start..end)`, list for list. */
function holdsLists(held: readonly Detection[][], lists: readonly Detection[][], start: number, end: number): boolean {
  if (held.length !== end - start) return false;
  for (let index = start; index < end; index += 1) if (held[index - start] !== lists[index]) return false;
  return true;
}

/**
 * The blocks of `paragraphs`, starting at `starts`, with their detection lists; a block of `old`
 * (the blocks of the same paragraphs before) whose lists are the same objects is kept, so that its
 * memo holds.
 */
export function blocksOf(paragraphs: readonly Paragraph[], starts: readonly number[], lists: readonly Detection[][], old: readonly Block[] | null): Block[] {
  const blocks: Block[] = [];
  for (let index = 0; index < starts.length; index += 1) {
    const start = starts[index]!;
    const end = starts[index + 1] ?? paragraphs.length;
    const before = old?.[index];
    // A decision changes one block's lists: the hundreds of others are compared in place, not copied first.
    blocks.push(before && holdsLists(before.lists, lists, start, end) ? before : { paragraphs: before?.paragraphs ?? paragraphs.slice(start, end), lists: lists.slice(start, end) });
  }
  return blocks;
}

/** A text cut for the review, before any detection: each paragraph's list is empty. */
export interface CutText {
  text: string;
  paragraphs: Paragraph[];
  /** The first paragraph of each block. */
  starts: number[];
  noDetections: Detection[][];
  blocks: Block[];
}

// One text at a time, held only as long as a view of it holds it (a closed document's cut goes
// with it). The lists and blocks are never changed in place (a change copies the lists it
// touches), so every review of the text can start from them.
let kept: WeakRef<CutText> | null = null;

export function cutText(text: string): CutText {
  const last = kept?.deref();
  if (last?.text === text) return last;
  const paragraphs = splitParagraphs(text);
  const starts = blockStarts(paragraphs);
  const noDetections = paragraphs.map((): Detection[] => []);
  const cut = { text, paragraphs, starts, noDetections, blocks: blocksOf(paragraphs, starts, noDetections, null) };
  kept = new WeakRef(cut);
  return cut;
}
