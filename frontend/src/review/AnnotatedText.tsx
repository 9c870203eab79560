import { memo, useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { buildPreviewPseudonyms } from "@/anonymize/previewPseudonyms";
import type { Detection } from "@/lib/api/types";
import type { ViewMode } from "@/stores/detection";
import { AnnotatedParagraph, type ParagraphHandlers } from "./AnnotatedParagraph";
import type { TextMatch } from "./findMatches";
import { applyThresholdClasses, applyTypeClasses, setOf, type ReviewFilters } from "./highlightClasses";
import { ReviewFiltersContext } from "./HighlightMark";
import { detectionsByParagraph, paragraphAt, patchParagraphLists, reuseUnchangedLists, splitParagraphs, type Paragraph } from "./paragraphs";
import { readSelection } from "./selection";
import { useSearchHighlight } from "./useSearchHighlight";
import { useVisibleParagraphs } from "./useVisibleParagraphs";

export interface AnnotatedTextProps {
  text: string;
  detections: readonly Detection[];
  viewMode: ViewMode;
  enabledTypes: readonly string[];
  confidenceThreshold: number;
  disabledLabels?: readonly string[];
  selectedDetectionId: string | null;
  customLabels: readonly string[];
  onDetectionClick: (detection: Detection, element: HTMLElement) => void;
  onTextSelection?: (start: number, end: number, text: string, anchorX: number, anchorY: number) => void;
  onConfirm: (detection: Detection) => void;
  onReject: (detection: Detection) => void;
  onReclassify: (detection: Detection, type: string, label?: string) => void;
  searchMatches?: readonly TextMatch[];
  searchCurrentIndex?: number;
  /** A change brings the current match into view again (a step onto the same match). */
  searchStep?: number;
  searchEnabled?: boolean;
}

const NO_LABELS: readonly string[] = [];
const NO_MATCHES: readonly TextMatch[] = [];

export function AnnotatedText({
  text,
  detections,
  viewMode,
  enabledTypes,
  confidenceThreshold,
  disabledLabels = NO_LABELS,
  selectedDetectionId,
  customLabels,
  onDetectionClick,
  onTextSelection,
  onConfirm,
  onReject,
  onReclassify,
  searchMatches = NO_MATCHES,
  searchCurrentIndex = 0,
  searchStep = 0,
  searchEnabled = false,
}: AnnotatedTextProps) {
  const [container, setContainer] = useState<HTMLDivElement | null>(null);
  const paragraphs = useMemo(() => splitParagraphs(text), [text]);
  const previousLists = useRef<{ paragraphs: readonly Paragraph[]; detections: readonly Detection[]; lists: Detection[][] } | null>(null);
  const lists = useMemo(() => {
    const last = previousLists.current?.paragraphs === paragraphs ? previousLists.current : null;
    // A decision changes one record in place: patch the lists that hold it instead of a new sweep.
    const next =
      (last && patchParagraphLists(paragraphs, last.detections, last.lists, detections)) ??
      reuseUnchangedLists(last?.lists, detectionsByParagraph(paragraphs, detections));
    previousLists.current = { paragraphs, detections, lists: next };
    return next;
  }, [paragraphs, detections]);

  const filters = useRef<ReviewFilters>({ confidenceThreshold, enabledTypes, disabledLabels });
  filters.current = { confidenceThreshold, enabledTypes, disabledLabels };
  // Filter changes touch the classes of the marks in the page on the next frame, nothing re-renders.
  useEffect(() => {
    if (!container) return;
    const frame = requestAnimationFrame(() => applyThresholdClasses(confidenceThreshold, container));
    return () => cancelAnimationFrame(frame);
  }, [container, confidenceThreshold]);
  useEffect(() => {
    if (!container) return;
    const frame = requestAnimationFrame(() => applyTypeClasses(setOf(enabledTypes), setOf(disabledLabels), container));
    return () => cancelAnimationFrame(frame);
  }, [container, enabledTypes, disabledLabels]);

  // While the slider is dragged the preview follows once the drag leaves time for it.
  const previewThreshold = useDeferredValue(confidenceThreshold);
  const pseudonyms = useMemo(
    () => (viewMode === "anonymized" ? buildPreviewPseudonyms(detections, enabledTypes, previewThreshold, disabledLabels) : null),
    [viewMode, detections, enabledTypes, previewThreshold, disabledLabels],
  );

  const { visible, register: observe } = useVisibleParagraphs(container, paragraphs.length);
  const elements = useRef(new Map<number, HTMLElement>());
  const register = useCallback(
    (element: HTMLElement | null) => {
      if (!element) return;
      elements.current.set(Number(element.dataset.paragraphIndex), element);
      observe(element);
    },
    [observe],
  );

  const latest = useRef({ onDetectionClick, onConfirm, onReject, onReclassify });
  latest.current = { onDetectionClick, onConfirm, onReject, onReclassify };
  const handlers = useMemo<ParagraphHandlers>(
    () => ({
      onDetectionClick: (detection, element) => latest.current.onDetectionClick(detection, element),
      onConfirm: (detection) => latest.current.onConfirm(detection),
      onReject: (detection) => latest.current.onReject(detection),
      onReclassify: (detection, type, label) => latest.current.onReclassify(detection, type, label),
    }),
    [],
  );

  const selected = useMemo(() => detections.find((d) => d.id === selectedDetectionId) ?? null, [detections, selectedDetectionId]);
  const selectedParagraphs = useMemo(() => {
    if (!selected) return null;
    return { first: paragraphAt(paragraphs, selected.start), last: paragraphAt(paragraphs, Math.max(selected.start, selected.end - 1)) };
  }, [selected, paragraphs]);

  useEffect(() => {
    if (!container || !selectedDetectionId) return;
    const mark = container.querySelector<HTMLElement>(`[data-detection-id="${CSS.escape(selectedDetectionId)}"]`);
    const target = mark ?? (selectedParagraphs ? elements.current.get(selectedParagraphs.first) : undefined);
    target?.scrollIntoView({ behavior: "smooth", block: "center" });
    // Only a new selection scrolls; the detection changing status under it does not.
  }, [container, selectedDetectionId]);

  const locate = useCallback(
    (offset: number) => {
      const index = paragraphAt(paragraphs, offset);
      const element = elements.current.get(index);
      return element ? { element, start: paragraphs[index]!.start } : null;
    },
    [paragraphs],
  );
  const paintable = useCallback((match: TextMatch) => visible.has(paragraphAt(paragraphs, match.start)), [visible, paragraphs]);
  useSearchHighlight({
    container,
    matches: searchMatches,
    currentIndex: searchCurrentIndex,
    locate,
    enabled: searchEnabled,
    layoutVersion: visible,
    revealRequest: searchStep,
    paintable,
  });

  const onMouseUp = () => {
    if (!onTextSelection || viewMode !== "original" || !container) return;
    const selection = readSelection(window.getSelection(), container, text, paragraphs);
    if (selection) onTextSelection(selection.start, selection.end, selection.text, selection.anchorX, selection.anchorY);
  };

  const stableLabels = useStableArray(customLabels);
  const blocks = useBlocks(paragraphs, lists);
  const mountedBlocks = useMountedBlocks(paragraphs, blocks.length);
  const visibleKeys = useMemo(() => {
    const keys = new Map<number, string>();
    for (const index of [...visible].sort((a, b) => a - b)) {
      const block = Math.floor(index / BLOCK_SIZE);
      keys.set(block, `${keys.get(block) ?? ""}${index},`);
    }
    return keys;
  }, [visible]);
  // Kept apart from the filter props, so a slider step does not walk the paragraphs; only the
  // block holding a change re-renders.
  const body = useMemo(
    () =>
      blocks.slice(0, mountedBlocks).map((block, index) => {
        const first = block.paragraphs[0]!.index;
        const last = first + block.paragraphs.length - 1;
        const holdsSelected = selectedParagraphs !== null && selectedParagraphs.first <= last && selectedParagraphs.last >= first;
        return (
          <ParagraphBlock
            key={index}
            block={block}
            visible={visible}
            visibleKey={visibleKeys.get(index) ?? ""}
            selectedDetectionId={holdsSelected ? selectedDetectionId : null}
            selectedParagraphs={holdsSelected ? selectedParagraphs : null}
            pseudonyms={pseudonyms}
            customLabels={stableLabels}
            handlers={handlers}
            register={register}
          />
        );
      }),
    [blocks, mountedBlocks, visible, visibleKeys, selectedParagraphs, selectedDetectionId, pseudonyms, stableLabels, handlers, register],
  );

  return (
    <ReviewFiltersContext.Provider value={filters}>
      <div ref={setContainer} className="h-full overflow-y-auto" onMouseUp={onMouseUp}>
        <div className="mx-auto max-w-3xl whitespace-pre-wrap break-words px-6 py-4 font-mono text-sm leading-relaxed">{body}</div>
      </div>
    </ReviewFiltersContext.Provider>
  );
}

export type SearchMatch = TextMatch;

/** Paragraphs are rendered in blocks, so a change costs the block that holds it, not the document. */
const BLOCK_SIZE = 64;

interface Block {
  paragraphs: readonly Paragraph[];
  lists: readonly Detection[][];
}

function sameItems<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((item, index) => item === b[index]);
}

function useStableArray<T>(values: readonly T[]): readonly T[] {
  const kept = useRef(values);
  if (!sameItems(kept.current, values)) kept.current = values;
  return kept.current;
}

// A long text reaches the page a few blocks per task rather than in one: building and laying out a
// megabyte of paragraphs at once would hold the page for most of a second. The steps follow each
// other as tasks, not frames, so that a page whose frames are slow still gets the whole text soon.
const BLOCKS_PER_STEP = 4;

function useMountedBlocks(paragraphs: readonly Paragraph[], total: number): number {
  const [mounted, setMounted] = useState({ paragraphs, count: BLOCKS_PER_STEP });
  const count = Math.min(total, mounted.paragraphs === paragraphs ? mounted.count : BLOCKS_PER_STEP);
  useEffect(() => {
    if (count >= total) return;
    const step = setTimeout(() => setMounted({ paragraphs, count: count + BLOCKS_PER_STEP }), 0);
    return () => clearTimeout(step);
  }, [paragraphs, count, total]);
  return count;
}

function useBlocks(paragraphs: readonly Paragraph[], lists: readonly Detection[][]): Block[] {
  const previous = useRef<{ paragraphs: readonly Paragraph[]; blocks: Block[] } | null>(null);
  return useMemo(() => {
    const old = previous.current?.paragraphs === paragraphs ? previous.current.blocks : null;
    const blocks: Block[] = [];
    for (let start = 0, index = 0; start < paragraphs.length; start += BLOCK_SIZE, index += 1) {
      const slice = lists.slice(start, start + BLOCK_SIZE);
      const before = old?.[index];
      blocks.push(before && sameItems(before.lists, slice) ? before : { paragraphs: before?.paragraphs ?? paragraphs.slice(start, start + BLOCK_SIZE), lists: slice });
    }
    previous.current = { paragraphs, blocks };
    return blocks;
  }, [paragraphs, lists]);
}

// A block far from the view is neither styled nor laid out (content-visibility), so a change in
// the text costs the blocks on screen instead of the whole document. Until it is first shown it
// stands in with this height: its lines at the text column's width (48rem less padding, monospace
// 14 px, line height 1.625), at least one and a half lines per paragraph.
const LINE_PX = 22.75;
const CHARS_PER_LINE = 85;

function estimatedHeight(paragraphs: readonly Paragraph[]): number {
  let lines = 0;
  for (const paragraph of paragraphs) lines += Math.max(1.5, Math.ceil(paragraph.text.length / CHARS_PER_LINE));
  return Math.round(lines * LINE_PX);
}

interface ParagraphBlockProps {
  block: Block;
  visible: ReadonlySet<number>;
  /** Which of the block's paragraphs are visible; the set itself changes with every scroll. */
  visibleKey: string;
  selectedDetectionId: string | null;
  selectedParagraphs: { first: number; last: number } | null;
  pseudonyms: ReadonlyMap<string, string> | null;
  customLabels: readonly string[];
  handlers: ParagraphHandlers;
  register: (element: HTMLElement | null) => void;
}

const ParagraphBlock = memo(
  function ParagraphBlock({ block, visible, selectedDetectionId, selectedParagraphs, pseudonyms, customLabels, handlers, register }: ParagraphBlockProps) {
    const items = block.paragraphs.map((paragraph, offset) => {
      const holdsSelected =
        selectedParagraphs !== null && paragraph.index >= selectedParagraphs.first && paragraph.index <= selectedParagraphs.last;
      return (
        <AnnotatedParagraph
          key={paragraph.index}
          paragraph={paragraph}
          detections={block.lists[offset]!}
          isVisible={visible.has(paragraph.index)}
          selectedDetectionId={holdsSelected ? selectedDetectionId : null}
          pseudonyms={pseudonyms}
          customLabels={customLabels}
          handlers={handlers}
          register={register}
        />
      );
    });
    return (
      <div className="[content-visibility:auto]" style={{ containIntrinsicSize: `auto ${estimatedHeight(block.paragraphs)}px` }}>
        {items}
      </div>
    );
  },
  (before, after) =>
    before.block === after.block &&
    before.visibleKey === after.visibleKey &&
    before.selectedDetectionId === after.selectedDetectionId &&
    before.selectedParagraphs === after.selectedParagraphs &&
    before.pseudonyms === after.pseudonyms &&
    before.customLabels === after.customLabels &&
    before.handlers === after.handlers &&
    before.register === after.register,
);
