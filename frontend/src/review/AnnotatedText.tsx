import { memo, useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { applyPreviewPseudonyms, buildPreviewPseudonyms } from "@/anonymize/previewPseudonyms";
import type { Detection } from "@/lib/api/types";
import { useSelectionEnds, useWindowedText, type ViewText } from "@/lib/windowedText";
import type { ViewMode } from "@/stores/detection";
import { AnnotatedParagraph, type ParagraphHandlers } from "./AnnotatedParagraph";
import { NO_MATCHES, type MatchList } from "./findMatches";
import { applyThresholdClasses, applyTypeClasses, setOf, type ReviewFilters } from "./highlightClasses";
import { ReviewFiltersContext } from "./HighlightMark";
import { lastAtOrBefore } from "@/lib/textBlocks";
import { blocksOf, cutText, type Block, type CutText } from "./cutText";
import { appendToParagraphLists, detectionsByParagraph, followParagraphLists, paragraphAt, patchParagraphLists, reuseUnchangedLists, segmentParagraph, type Paragraph } from "./paragraphs";
import { openCards } from "./openCard";
import { PARAGRAPH_ATTRIBUTE, readSelection } from "./selection";
import { useStagedBlocks } from "./stagedBlocks";
import { useSearchHighlight } from "./useSearchHighlight";
import { BLOCK_ATTRIBUTE, useTextWindow, type Run } from "./useTextWindow";


export interface AnnotatedTextProps {
  text: string;
  detections: readonly Detection[];
  viewMode: ViewMode;
  enabledTypes: readonly string[];
  confidenceThreshold: number;
  disabledLabels?: readonly string[];
  selectedDetectionId: string | null;
  /** A change brings the selected detection into view again (its sidebar row chosen again). */
  selectedStep?: number;
  customLabels: readonly string[];
  onDetectionClick: (detection: Detection, element: HTMLElement) => void;
  onTextSelection?: (start: number, end: number, text: string, anchorX: number, anchorY: number) => void;
  onConfirm: (detection: Detection) => void;
  onReject: (detection: Detection) => void;
  onReclassify: (detection: Detection, type: string, label?: string) => void;
  searchMatches?: MatchList;
  searchCurrentIndex?: number;
  /** A change brings the current match into view again (a step onto the same match). */
  searchStep?: number;
  searchEnabled?: boolean;
}

const NO_LABELS: readonly string[] = [];

export function AnnotatedText({
  text,
  detections,
  viewMode,
  enabledTypes,
  confidenceThreshold,
  disabledLabels = NO_LABELS,
  selectedDetectionId,
  selectedStep = 0,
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
  const cut = useMemo(() => cutText(text), [text]);
  const paragraphs = cut.paragraphs;
  const previousLists = useRef<{ paragraphs: readonly Paragraph[]; detections: readonly Detection[]; lists: Detection[][] } | null>(null);
  const lists = useMemo(() => {
    const last = previousLists.current?.paragraphs === paragraphs ? previousLists.current : null;
    // A decision changes one record in place, and a streamed batch or a mark by hand adds records
    // at the end: either touches the lists that hold them instead of a new sweep. Where the store
    // noted the change, not even the list is compared.
    const next =
      (last && followParagraphLists(paragraphs, last.detections, last.lists, detections)) ??
      (last && patchParagraphLists(paragraphs, last.detections, last.lists, detections)) ??
      (last && appendToParagraphLists(paragraphs, last.detections, last.lists, detections)) ??
      (!last && detections.length === 0 ? cut.noDetections : reuseUnchangedLists(last?.lists, detectionsByParagraph(paragraphs, detections)));
    previousLists.current = { paragraphs, detections, lists: next };
    return next;
  }, [cut, paragraphs, detections]);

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

  const blocks = useBlocks(cut, lists);
  const estimate = useCallback((block: number) => estimatedHeight(blocks[block]?.paragraphs ?? []), [blocks]);
  const textWindow = useTextWindow(container, blocks.length, paragraphs, estimate, useSelectionEnds(container, BLOCK_ATTRIBUTE));
  const { run, pieces, reveal: revealBlock } = textWindow;
  const elements = useRef(new Map<number, HTMLElement>());
  const register = useCallback((element: HTMLElement | null) => {
    if (!element) return;
    const index = Number(element.dataset.paragraphIndex);
    elements.current.set(index, element);
    return () => {
      if (elements.current.get(index) === element) elements.current.delete(index);
    };
  }, []);
  const reveal = useCallback(
    (offset: number, then: () => void) => revealBlock(lastAtOrBefore(cut.starts, paragraphAt(paragraphs, offset)), then),
    [revealBlock, cut, paragraphs],
  );

  const [cards] = useState(openCards);
  const latest = useRef({ onDetectionClick, onConfirm, onReject, onReclassify });
  latest.current = { onDetectionClick, onConfirm, onReject, onReclassify };
  const handlers = useMemo<ParagraphHandlers>(
    () => ({
      cards,
      onDetectionClick: (detection, element) => latest.current.onDetectionClick(detection, element),
      onConfirm: (detection) => latest.current.onConfirm(detection),
      onReject: (detection) => latest.current.onReject(detection),
      onReclassify: (detection, type, label) => latest.current.onReclassify(detection, type, label),
    }),
    [],
  );

  // A card belongs to the marks on screen: it goes when they are re-created (the view switched) or
  // its mark's block leaves the page.
  useEffect(() => cards.open(null), [cards, viewMode, paragraphs]);
  useEffect(() => {
    const card = cards.current();
    const block = card ? lastAtOrBefore(cut.starts, card.paragraph) : -1;
    if (card && !pieces.some((piece) => "block" in piece && piece.block === block)) cards.open(null);
  }, [cards, cut, pieces]);

  const selected = useMemo(() => detections.find((d) => d.id === selectedDetectionId) ?? null, [detections, selectedDetectionId]);
  const selectedParagraphs = useMemo(() => {
    if (!selected) return null;
    return { first: paragraphAt(paragraphs, selected.start), last: paragraphAt(paragraphs, Math.max(selected.start, selected.end - 1)) };
  }, [selected, paragraphs]);

  useEffect(() => {
    if (!container || !selectedDetectionId) return;
    if (!selectedParagraphs) return;
    const first = selectedParagraphs.first;
    reveal(paragraphs[first]!.start, () => {
      const mark = container.querySelector<HTMLElement>(`[data-detection-id="${CSS.escape(selectedDetectionId)}"]`);
      (mark ?? elements.current.get(first))?.scrollIntoView({ behavior: "smooth", block: "center" });
    });
    // Only a selection made scrolls; the detection changing status under it does not.
  }, [container, selectedDetectionId, selectedStep]);

  const locate = useCallback(
    (offset: number) => {
      const index = paragraphAt(paragraphs, offset);
      const element = elements.current.get(index);
      return element ? { element, start: paragraphs[index]!.start } : null;
    },
    [paragraphs],
  );
  const onMouseUp = () => {
    if (!onTextSelection || viewMode !== "original" || !container) return;
    const selection = readSelection(window.getSelection(), container, text, paragraphs);
    if (selection) onTextSelection(selection.start, selection.end, selection.text, selection.anchorX, selection.anchorY);
  };

  const stableLabels = useStableArray(customLabels);
  const drawnBlocks = useStagedBlocks(blocks, run, textWindow.inView);
  // Kept apart from the filter props, so a slider step does not walk the paragraphs; only the
  // block holding a change re-renders. Only the drawn blocks are elements; the text between them
  // stands in as one box for each stretch.
  const body = useMemo(
    () =>
      pieces.map((piece) => {
        if ("gap" in piece) return <div key={piece.key} aria-hidden style={{ height: piece.gap }} />;
        const index = piece.block;
        const block = drawnBlocks[index]!;
        const first = block.paragraphs[0]!.index;
        const last = first + block.paragraphs.length - 1;
        const holdsSelected = selectedParagraphs !== null && selectedParagraphs.first <= last && selectedParagraphs.last >= first;
        return (
          <ParagraphBlock
            key={index}
            index={index}
            block={block}
            registerBlock={textWindow.register}
            selectedDetectionId={holdsSelected ? selectedDetectionId : null}
            selectedParagraphs={holdsSelected ? selectedParagraphs : null}
            pseudonyms={pseudonyms}
            customLabels={stableLabels}
            handlers={handlers}
            register={register}
          />
        );
      }),
    [drawnBlocks, pieces, textWindow.register, selectedParagraphs, selectedDetectionId, pseudonyms, stableLabels, handlers, register],
  );

  useSearchHighlight({
    container,
    matches: searchMatches,
    currentIndex: searchCurrentIndex,
    locate,
    enabled: searchEnabled,
    // Any change to the drawn blocks may have rebuilt the text nodes the matches were painted on
    // (a run's stored list, a decision, a mark by hand): the ranges are built again over them.
    layoutVersion: body,
    revealRequest: searchStep,
    paintSpan: useMemo(() => drawnSpan(cut, run), [cut, run]),
    reveal,
  });

  useWindowedText(container, PARAGRAPH_ATTRIBUTE, () => viewText(text, paragraphs, lists, pseudonyms));

  return (
    <ReviewFiltersContext.Provider value={filters}>
      <div ref={setContainer} className="h-full overflow-y-auto [overflow-anchor:none]" onMouseUp={onMouseUp}>
        <div className="mx-auto max-w-3xl whitespace-pre-wrap break-words px-6 py-4 font-mono text-sm leading-relaxed">
          {body}
        </div>
      </div>
    </ReviewFiltersContext.Provider>
  );
}

/**
 * The text as the view shows it, cut into its paragraphs: the document's own text, or in the
 * preview each paragraph with its placeholders.
 */
function viewText(text: string, paragraphs: readonly Paragraph[], lists: readonly Detection[][], pseudonyms: ReadonlyMap<string, string> | null): ViewText {
  if (!pseudonyms) return { text, unit: (index) => ({ start: paragraphs[index]!.start, length: paragraphs[index]!.text.length }) };
  const starts: number[] = [];
  const shown: string[] = [];
  let length = 0;
  paragraphs.forEach((paragraph, index) => {
    const list = lists[index]!;
    const line =
      list.length === 0 ? paragraph.text : applyPreviewPseudonyms(segmentParagraph(paragraph.text, paragraph.start, list), pseudonyms).map((segment) => segment.text).join("");
    // What stands between two paragraphs: a line feed, or nothing where a long line was cut.
    const between = index > 0 ? text.slice(paragraphs[index - 1]!.end, paragraph.start) : "";
    shown.push(between);
    length += between.length;
    starts.push(length);
    shown.push(line);
    length += line.length;
  });
  return { text: shown.join(""), unit: (index) => ({ start: starts[index]!, length: (index + 1 < starts.length ? starts[index + 1]! - (paragraphs[index + 1]!.start - paragraphs[index]!.end) : length) - starts[index]! }) };
}

/** The text offsets the drawn blocks cover. */
function drawnSpan({ paragraphs, starts }: CutText, run: Run): { start: number; end: number } {
  if (run.last < run.first) return { start: 0, end: 0 };
  const last = paragraphs[(starts[run.last + 1] ?? paragraphs.length) - 1]!;
  return { start: paragraphs[starts[run.first]!]!.start, end: last.end };
}

function sameItems<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((item, index) => item === b[index]);
}

function useStableArray<T>(values: readonly T[]): readonly T[] {
  const kept = useRef(values);
  if (!sameItems(kept.current, values)) kept.current = values;
  return kept.current;
}

function useBlocks(cut: CutText, lists: readonly Detection[][]): Block[] {
  const { paragraphs } = cut;
  const previous = useRef<{ paragraphs: readonly Paragraph[]; blocks: Block[] } | null>(null);
  return useMemo(() => {
    const old = previous.current?.paragraphs === paragraphs ? previous.current.blocks : null;
    // The text as cut ahead, while no detection is in it, is drawn from the blocks cut with it, and
    // the blocks of a first draw with detections keep its paragraphs.
    const blocks = lists === cut.noDetections ? cut.blocks : blocksOf(paragraphs, cut.starts, lists, old ?? cut.blocks);
    previous.current = { paragraphs, blocks };
    return blocks;
  }, [cut, paragraphs, lists]);
}

// Before a block was first drawn it stands in with its lines at the text column's width (48rem
// less padding, monospace 14 px, line height 1.625), at least one and a half lines per paragraph.
const LINE_PX = 22.75;
const CHARS_PER_LINE = 85;

// A block keeps its paragraphs through every decision, and the window sums the estimates of all
// blocks never drawn on each render: each block's is reckoned once.
const estimates = new WeakMap<readonly Paragraph[], number>();

function estimatedHeight(paragraphs: readonly Paragraph[]): number {
  let height = estimates.get(paragraphs);
  if (height === undefined) {
    let lines = 0;
    for (const paragraph of paragraphs) lines += Math.max(1.5, Math.ceil(paragraph.text.length / CHARS_PER_LINE));
    height = Math.round(lines * LINE_PX);
    estimates.set(paragraphs, height);
  }
  return height;
}

interface ParagraphBlockProps {
  index: number;
  block: Block;
  registerBlock: (element: HTMLElement | null) => void;
  selectedDetectionId: string | null;
  selectedParagraphs: { first: number; last: number } | null;
  pseudonyms: ReadonlyMap<string, string> | null;
  customLabels: readonly string[];
  handlers: ParagraphHandlers;
  register: (element: HTMLElement | null) => void | (() => void);
}

const ParagraphBlock = memo(
  function ParagraphBlock({ index, block, registerBlock, selectedDetectionId, selectedParagraphs, pseudonyms, customLabels, handlers, register }: ParagraphBlockProps) {
    const items = block.paragraphs.map((paragraph, offset) => {
      const holdsSelected =
        selectedParagraphs !== null && paragraph.index >= selectedParagraphs.first && paragraph.index <= selectedParagraphs.last;
      return (
        <AnnotatedParagraph
          key={paragraph.index}
          paragraph={paragraph}
          detections={block.lists[offset]!}
          selectedDetectionId={holdsSelected ? selectedDetectionId : null}
          pseudonyms={pseudonyms}
          customLabels={customLabels}
          handlers={handlers}
          register={register}
        />
      );
    });
    return (
      <div ref={registerBlock} {...{ [BLOCK_ATTRIBUTE]: index }}>
        {items}
      </div>
    );
  },
);
