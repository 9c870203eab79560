// A long text view draws only the part of its text near the view, so the page's own select-all and
// copy would reach only that part: a person copying the text pasted a fifth of it without a sign
// that the rest was missing. Each such view registers here with the whole text it shows; Ctrl/Cmd+A
// with the view in use selects the view, and a copy of a selection that touches a view puts the
// stretch of the text between the selection's ends on the clipboard, however much of it is drawn.
import { useEffect, useRef, useState } from "react";

/** The text a view shows, cut into the units its elements carry (by index, in the view's attribute). */
export interface ViewText {
  text: string;
  /** Where unit `index` begins in `text`, and how long it is there. */
  unit: (index: number) => { start: number; length: number };
}

/** A view's scrolling box and the attribute that carries each drawn unit's index. */
export interface ViewPlace {
  element: HTMLElement;
  attribute: string;
}

interface View extends ViewPlace {
  read: () => ViewText;
}

const views = new Set<View>();

const EDITABLE = 'input, textarea, select, [contenteditable]:not([contenteditable="false"])';

function unitIndexOf(view: ViewPlace, node: Node): number | null {
  const element = node instanceof Element ? node : node.parentElement;
  const unit = element?.closest(`[${view.attribute}]`);
  if (!unit || !view.element.contains(unit)) return null;
  const index = Number(unit.getAttribute(view.attribute));
  return Number.isInteger(index) ? index : null;
}

/** The code units of text between the start of `element` and the point. */
function offsetWithin(element: Element, node: Node, offset: number): number {
  const before = document.createRange();
  before.setStart(element, 0);
  before.setEnd(node, offset);
  return before.toString().length;
}

/** Where a point stands against a node: -1 before it, 0 within it, 1 after it. */
function compareWith(target: Node, node: Node, offset: number, contents: boolean): number {
  const range = document.createRange();
  if (contents) range.selectNodeContents(target);
  else range.selectNode(target);
  return range.comparePoint(node, offset);
}

/**
 * The offset in the view's text of a selection's end. A point within a drawn unit is counted in
 * it; one outside every drawn unit (before or after the view, or in a box standing in for text not
 * drawn) takes in the text that box stands for: a start counts from the end of the drawn unit
 * before it, an end up to the start of the drawn unit after it.
 */
export function offsetOfPoint(view: ViewPlace, text: ViewText, node: Node, offset: number, edge: "start" | "end"): number {
  const side = compareWith(view.element, node, offset, true);
  if (side < 0) return 0;
  if (side > 0) return text.text.length;
  const index = unitIndexOf(view, node);
  if (index !== null) {
    const unit = view.element.querySelector(`[${view.attribute}="${index}"]`)!;
    const { start, length } = text.unit(index);
    // An empty line shows a blank that is not part of the text.
    return start + Math.min(offsetWithin(unit, node, offset), length);
  }
  let previous: number | null = null;
  for (const element of view.element.querySelectorAll(`[${view.attribute}]`)) {
    const at = Number(element.getAttribute(view.attribute));
    if (compareWith(element, node, offset, false) < 0) {
      if (edge === "end") return text.unit(at).start;
      break;
    }
    previous = at;
  }
  if (edge === "end") return text.text.length;
  if (previous === null) return 0;
  const { start, length } = text.unit(previous);
  return start + length;
}

/** The text a range covers in each registered view it touches, in page order. */
export function copiedText(range: Range): string | null {
  const parts: { element: HTMLElement; text: string }[] = [];
  for (const view of views) {
    // A hidden view (the review under the result) copies nothing, as its text is not shown.
    if (!shown(view) || !range.intersectsNode(view.element)) continue;
    const text = view.read();
    const start = offsetOfPoint(view, text, range.startContainer, range.startOffset, "start");
    const end = offsetOfPoint(view, text, range.endContainer, range.endOffset, "end");
    parts.push({ element: view.element, text: text.text.slice(start, Math.max(start, end)) });
  }
  if (parts.length === 0) return null;
  parts.sort((a, b) => (a.element.compareDocumentPosition(b.element) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1));
  return parts.map((part) => part.text).join("\n");
}

function onCopy(event: ClipboardEvent): void {
  const selection = window.getSelection();
  if (!event.clipboardData || !selection || selection.rangeCount === 0 || selection.isCollapsed) return;
  // A text box copies its own selection.
  if (event.target instanceof Element && event.target.closest(EDITABLE)) return;
  const text = copiedText(selection.getRangeAt(0));
  if (text === null) return;
  event.clipboardData.setData("text/plain", text);
  event.preventDefault();
}

function shown(view: View): boolean {
  return view.element.isConnected && view.element.getClientRects().length > 0;
}

/** The view Ctrl/Cmd+A selects: the one holding the selection or the focus, else the only one shown. */
function viewInUse(): View | null {
  const inside = (node: Node | null) => (node ? [...views].find((view) => shown(view) && view.element.contains(node)) ?? null : null);
  const found = inside(window.getSelection()?.anchorNode ?? null) ?? inside(document.activeElement);
  if (found) return found;
  const visible = [...views].filter(shown);
  return visible.length === 1 ? visible[0]! : null;
}

function onKeyDown(event: KeyboardEvent): void {
  if (event.defaultPrevented || !(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey || event.key.toLowerCase() !== "a") return;
  if (event.target instanceof Element && event.target.closest(EDITABLE)) return;
  const view = viewInUse();
  const selection = window.getSelection();
  if (!view || !selection) return;
  event.preventDefault();
  const range = document.createRange();
  range.selectNodeContents(view.element);
  selection.removeAllRanges();
  selection.addRange(range);
}

function register(view: View): () => void {
  if (views.size === 0) {
    document.addEventListener("copy", onCopy);
    document.addEventListener("keydown", onKeyDown);
  }
  views.add(view);
  return () => {
    views.delete(view);
    if (views.size === 0) {
      document.removeEventListener("copy", onCopy);
      document.removeEventListener("keydown", onKeyDown);
    }
  };
}

/**
 * Makes `element` (the view's scrolling box) select and copy as its whole text: `attribute` names
 * the index each drawn unit carries, and `read` gives the text and its units when a copy needs them.
 */
export function useWindowedText(element: HTMLElement | null, attribute: string, read: () => ViewText): void {
  const latest = useRef(read);
  latest.current = read;
  useEffect(() => (element ? register({ element, attribute, read: () => latest.current() }) : undefined), [element, attribute]);
}

/** A `ViewText` for a text cut into consecutive pieces. */
export function piecesText(text: string, pieces: readonly string[], starts?: readonly number[]): ViewText {
  let kept = starts;
  return {
    text,
    unit: (index) => {
      if (!kept) {
        const reckoned: number[] = [];
        let start = 0;
        for (const piece of pieces) {
          reckoned.push(start);
          start += piece.length;
        }
        kept = reckoned;
      }
      return { start: kept[index] ?? text.length, length: pieces[index]?.length ?? 0 };
    },
  };
}

const NOTHING: readonly number[] = [];

/**
 * The units (by `attribute`) of `element` that hold the ends of the page's selection, in order: a
 * view keeps them drawn, so a drag that scrolls the view far keeps its start, and a selection
 * scrolled away from is still whole when it is copied or marked.
 */
export function useSelectionEnds(element: HTMLElement | null, attribute: string): readonly number[] {
  const [ends, setEnds] = useState(NOTHING);
  useEffect(() => {
    if (!element) return;
    const place = { element, attribute };
    const follow = () => {
      const selection = document.getSelection();
      const found: number[] = [];
      // A caret holds nothing: a drag's start is held from its first extent, while still in view.
      const ends = selection && !selection.isCollapsed ? [selection.anchorNode, selection.focusNode] : [];
      for (const node of ends) {
        const index = node ? unitIndexOf(place, node) : null;
        if (index !== null && !found.includes(index)) found.push(index);
      }
      found.sort((a, b) => a - b);
      setEnds((last) => (last.length === found.length && last.every((index, at) => index === found[at]) ? last : found.length === 0 ? NOTHING : found));
    };
    document.addEventListener("selectionchange", follow);
    return () => document.removeEventListener("selectionchange", follow);
  }, [element, attribute]);
  return ends;
}

/**
 * A list virtualiser's range of items to draw with `held` added (see `useSelectionEnds`): the
 * items near the view, and the ones that hold the selection's ends.
 */
export function heldRange(held: readonly number[]): (range: { startIndex: number; endIndex: number; overscan: number; count: number }) => number[] {
  return ({ startIndex, endIndex, overscan, count }) => {
    const first = Math.max(0, startIndex - overscan);
    const last = Math.min(count - 1, endIndex + overscan);
    const indexes: number[] = [];
    for (const index of held) if (index < first && index < count) indexes.push(index);
    for (let index = first; index <= last; index += 1) indexes.push(index);
    for (const index of held) if (index > last && index < count) indexes.push(index);
    return indexes;
  };
}
