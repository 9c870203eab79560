// The document text cut into paragraphs and each paragraph cut into plain and detection segments.
// Offsets are absolute UTF-16 code-unit offsets into the document text, the unit the backend uses.
import type { Detection } from "@/lib/api/types";
import { changesBetween, type ListChange } from "@/lib/detectionChanges";
import { BLOCK_CHARS, cutPoint } from "@/lib/textBlocks";

export interface Paragraph {
  text: string;
  start: number;
  end: number;
  index: number;
}

export type Segment =
  | { kind: "text"; text: string; start: number; end: number }
  | { kind: "detection"; text: string; start: number; end: number; detection: Detection };

/**
 * Cuts at every LF; a CR before it stays in its paragraph, an empty line is an empty paragraph. A
 * line longer than `budget` is cut into paragraphs that follow each other without a gap (see
 * cutPoint), so that no block has to hold more than its budget.
 */
export function splitParagraphs(text: string, budget = BLOCK_CHARS): Paragraph[] {
  const paragraphs: Paragraph[] = [];
  let start = 0;
  for (;;) {
    const lineFeed = text.indexOf("\n", start);
    const lineEnd = lineFeed === -1 ? text.length : lineFeed;
    for (let end = cutPoint(text, start, lineEnd, budget); ; end = cutPoint(text, start, lineEnd, budget)) {
      paragraphs.push({ text: text.slice(start, end), start, end, index: paragraphs.length });
      if (end === lineEnd) break;
      start = end;
    }
    if (lineFeed === -1) return paragraphs;
    start = lineEnd + 1;
  }
}

/**
 * The detections that touch each paragraph (start before its end, end after its start), in order
 * of start. One sweep over the detections sorted by start: a detection that crosses line breaks
 * is listed in every paragraph it touches.
 */
export function detectionsByParagraph(paragraphs: readonly Paragraph[], detections: readonly Detection[]): Detection[][] {
  const lists: Detection[][] = paragraphs.map(() => []);
  if (paragraphs.length === 0) return lists;
  const sorted = isSortedByStart(detections) ? detections : [...detections].sort((a, b) => a.start - b.start);
  for (const detection of sorted) {
    if (detection.end <= detection.start) continue;
    let index = paragraphAt(paragraphs, detection.start);
    // A detection starting on a line feed touches the next paragraph only.
    if (paragraphs[index]!.end <= detection.start) index += 1;
    for (; index < paragraphs.length && paragraphs[index]!.start < detection.end; index += 1) {
      lists[index]!.push(detection);
    }
  }
  return lists;
}

function isSortedByStart(detections: readonly Detection[]): boolean {
  for (let i = 1; i < detections.length; i += 1) if (detections[i - 1]!.start > detections[i]!.start) return false;
  return true;
}

/** The last paragraph whose start is at or before the offset (0 for offsets before the first). */
export function paragraphAt(paragraphs: readonly { start: number }[], offset: number): number {
  let low = 0;
  let high = paragraphs.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (paragraphs[middle]!.start <= offset) low = middle;
    else high = middle - 1;
  }
  return low;
}

/**
 * Where detections overlap, the one that starts first keeps the shared characters and a later one
 * shows only its part beyond them. `detections` are those touching the paragraph, ordered by start.
 */
export function segmentParagraph(text: string, paragraphStart: number, detections: readonly Detection[]): Segment[] {
  const segments: Segment[] = [];
  let cursor = 0;
  const pushText = (from: number, to: number) => {
    if (to > from) segments.push({ kind: "text", text: text.slice(from, to), start: paragraphStart + from, end: paragraphStart + to });
  };
  for (const detection of detections) {
    const clippedStart = Math.max(0, detection.start - paragraphStart);
    const clippedEnd = Math.min(detection.end - paragraphStart, text.length);
    if (clippedEnd <= cursor || clippedEnd <= clippedStart) continue;
    pushText(cursor, clippedStart);
    const from = Math.max(clippedStart, cursor);
    segments.push({
      kind: "detection",
      text: text.slice(from, clippedEnd),
      start: paragraphStart + from,
      end: paragraphStart + clippedEnd,
      detection,
    });
    cursor = clippedEnd;
  }
  pushText(cursor, text.length);
  return segments;
}

/**
 * Keeps the previous list object of a paragraph whose detections are the same objects as before,
 * so a change to one detection re-renders only the paragraphs that hold it.
 */
export function reuseUnchangedLists(previous: readonly Detection[][] | undefined, next: Detection[][]): Detection[][] {
  if (!previous || previous.length !== next.length) return next;
  return next.map((list, index) => {
    const old = previous[index]!;
    if (old.length !== list.length) return list;
    for (let i = 0; i < list.length; i += 1) if (old[i] !== list[i]) return list;
    return old;
  });
}

/**
 * The per-paragraph lists after detections were added at the end of the list (a streamed batch):
 * each added detection goes into the lists of the paragraphs it touches, after those starting
 * where it starts, as a sweep over the whole list would put it; only those lists are copied. Null
 * when `after` is not `before` with detections added at its end.
 */
export function appendToParagraphLists(
  paragraphs: readonly Paragraph[],
  before: readonly Detection[],
  lists: readonly Detection[][],
  after: readonly Detection[],
): Detection[][] | null {
  if (after.length <= before.length || lists.length !== paragraphs.length) return null;
  for (let i = 0; i < before.length; i += 1) if (before[i] !== after[i]) return null;
  return insertIntoLists(paragraphs, lists, after.slice(before.length));
}

function insertIntoLists(paragraphs: readonly Paragraph[], lists: readonly Detection[][], added: readonly Detection[]): Detection[][] {
  const appended = [...lists];
  const copied = new Set<number>();
  for (const detection of added) {
    if (detection.end <= detection.start) continue;
    let index = paragraphAt(paragraphs, detection.start);
    if (paragraphs[index]!.end <= detection.start) index += 1;
    for (; index < paragraphs.length && paragraphs[index]!.start < detection.end; index += 1) {
      if (!copied.has(index)) {
        appended[index] = [...appended[index]!];
        copied.add(index);
      }
      const list = appended[index]!;
      let at = list.length;
      while (at > 0 && list[at - 1]!.start > detection.start) at -= 1;
      list.splice(at, 0, detection);
    }
  }
  return appended;
}

/**
 * The per-paragraph lists after a change that kept every detection's place (a status or type
 * decision, a reload that changed some records): only the lists holding a changed detection are
 * copied, with the new object in it. Null when the change moved, added or removed detections; the
 * caller then rebuilds the lists.
 */
export function patchParagraphLists(
  paragraphs: readonly Paragraph[],
  before: readonly Detection[],
  lists: readonly Detection[][],
  after: readonly Detection[],
): Detection[][] | null {
  if (before.length !== after.length || lists.length !== paragraphs.length) return null;
  const removed: Detection[] = [];
  const added: Detection[] = [];
  for (let i = 0; i < after.length; i += 1) {
    if (before[i] === after[i]) continue;
    removed.push(before[i]!);
    added.push(after[i]!);
  }
  return replaceInLists(paragraphs, lists, removed, added);
}

/** Each `removed[i]` swapped for `added[i]` where it is listed; null unless each pair keeps its id and span. */
function replaceInLists(
  paragraphs: readonly Paragraph[],
  lists: readonly Detection[][],
  removed: readonly Detection[],
  added: readonly Detection[],
): Detection[][] | null {
  if (removed.length !== added.length) return null;
  for (let i = 0; i < removed.length; i += 1) {
    const old = removed[i]!;
    const now = added[i]!;
    if (old.id !== now.id || old.start !== now.start || old.end !== now.end) return null;
  }
  const patched = lists.slice();
  const copied = new Set<number>();
  for (let i = 0; i < removed.length; i += 1) {
    const old = removed[i]!;
    if (old.end <= old.start) continue;
    let index = paragraphAt(paragraphs, old.start);
    if (paragraphs[index]!.end <= old.start) index += 1;
    for (; index < paragraphs.length && paragraphs[index]!.start < old.end; index += 1) {
      if (!copied.has(index)) {
        patched[index] = [...patched[index]!];
        copied.add(index);
      }
      const list = patched[index]!;
      const at = list.indexOf(old);
      if (at < 0) return null;
      list[at] = added[i]!;
    }
  }
  return patched;
}

/**
 * The per-paragraph lists of `after`, from those of `before`, when review decisions led from one
 * to the other (see noteListChange): records swapped in place and marks added at the end touch
 * only their own lists, without a pass over the whole list. Null for any other way.
 */
export function followParagraphLists(
  paragraphs: readonly Paragraph[],
  before: readonly Detection[],
  lists: readonly Detection[][],
  after: readonly Detection[],
): Detection[][] | null {
  const path = lists.length === paragraphs.length ? changesBetween(before, after) : undefined;
  if (!path) return null;
  let followed: Detection[][] | null = lists as Detection[][];
  for (const change of path) {
    if (!followed) return null;
    followed = addedAtEnd(change) ? insertIntoLists(paragraphs, followed, change.added) : replaceInLists(paragraphs, followed, change.removed, change.added);
  }
  return followed;
}

function addedAtEnd({ from, to, removed, added }: ListChange): boolean {
  if (removed.length > 0 || to.length !== from.length + added.length) return false;
  return added.every((detection, index) => to[from.length + index] === detection);
}
