// A text selection in the annotated text turned into absolute document offsets. Offsets count UTF-16
// code units, as string lengths in the page and the backend's offsets do, so an emoji counts two.
import type { PendingSelection } from "@/stores/detection";
import type { Paragraph } from "./paragraphs";

export const PARAGRAPH_ATTRIBUTE = "data-paragraph-index";

/** Moves both ends inwards past white space; null when nothing but white space is selected. */
export function trimmedSpan(documentText: string, start: number, end: number): { start: number; end: number; text: string } | null {
  const raw = documentText.slice(start, end);
  const text = raw.trim();
  if (text === "") return null;
  const leading = raw.length - raw.trimStart().length;
  return { start: start + leading, end: start + leading + text.length, text };
}

function paragraphOf(node: Node, container: Element): HTMLElement | null {
  const element = node instanceof Element ? node : node.parentElement;
  const paragraph = element?.closest<HTMLElement>(`[${PARAGRAPH_ATTRIBUTE}]`) ?? null;
  return paragraph && container.contains(paragraph) ? paragraph : null;
}

/** The number of code units of text between the start of `element` and the given point. */
function offsetWithin(element: HTMLElement, node: Node, offset: number): number {
  const before = document.createRange();
  before.setStart(element, 0);
  before.setEnd(node, offset);
  return before.toString().length;
}

/** The trimmed document span a range covers, or null when it leaves the container or holds only blanks. */
export function rangeSpan(
  range: Range,
  container: Element,
  documentText: string,
  paragraphs: readonly Paragraph[],
): { start: number; end: number; text: string } | null {
  if (!container.contains(range.commonAncestorContainer)) return null;
  const startParagraph = paragraphOf(range.startContainer, container);
  const endParagraph = paragraphOf(range.endContainer, container);
  if (!startParagraph || !endParagraph) return null;
  const first = paragraphs[Number(startParagraph.getAttribute(PARAGRAPH_ATTRIBUTE))];
  const last = paragraphs[Number(endParagraph.getAttribute(PARAGRAPH_ATTRIBUTE))];
  if (!first || !last) return null;
  // An empty paragraph shows one no-break space that is not part of the document.
  const start = Math.min(first.start + offsetWithin(startParagraph, range.startContainer, range.startOffset), first.end);
  const end = Math.min(last.start + offsetWithin(endParagraph, range.endContainer, range.endOffset), last.end);
  return trimmedSpan(documentText, start, end);
}

/** The pending selection the page's current selection stands for, or null. */
export function readSelection(
  selection: Selection | null,
  container: Element,
  documentText: string,
  paragraphs: readonly Paragraph[],
): PendingSelection | null {
  if (!selection || selection.isCollapsed || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  const lines = range.getClientRects();
  if (lines.length === 0) return null;
  const span = rangeSpan(range, container, documentText, paragraphs);
  if (!span) return null;
  // The card stands by the end the person let go of, which is in view: the other end of a long
  // selection may lie screens away.
  const forward = range.startContainer === selection.anchorNode && range.startOffset === selection.anchorOffset;
  const box = lines[forward ? lines.length - 1 : 0]!;
  return {
    ...span,
    anchorX: box.left + box.width / 2 + window.scrollX,
    anchorY: box.top + window.scrollY - 8,
  };
}
