// The loaded document before any run: its text as it is, ready to be detected.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { DetectionWarningsBanner } from "@/detection/DetectionWarningsBanner";
import { StageBanner } from "@/detection/StageBanner";
import { afterPaint } from "@/lib/frames";
import { lastAtOrBefore, lineBlocks } from "@/lib/textBlocks";
import { piecesText, useSelectionEnds, useWindowedText } from "@/lib/windowedText";
import { cutText, type CutText } from "@/review/cutText";
import type { FindState } from "@/review/useFind";
import { useSearchHighlight } from "@/review/useSearchHighlight";
import { BLOCK_ATTRIBUTE, useTextWindow, type TextWindow } from "@/review/useTextWindow";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import type { DocumentActions } from "./documentActions";
import { DocumentWarningsBanner } from "./DocumentWarningsBanner";
import { PlainHeaderBar } from "./DocumentHeaderBar";

interface PlainLayoutProps {
  text: string;
  find: FindState;
  findBar: ReactNode;
  actions: DocumentActions;
}

export function PlainLayout({ text, find, findBar, actions }: PlainLayoutProps) {
  const documentId = useDocumentStore((s) => s.id);
  const filename = useDocumentStore((s) => s.filename);
  const charCount = useDocumentStore((s) => s.charCount);
  const pageCount = useDocumentStore((s) => s.pageCount);
  const starting = useDetectionStore((s) => s.isDetecting);
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const [textElement, setTextElement] = useState<HTMLDivElement | null>(null);
  const blocks = useMemo(() => textBlocks(text), [text]);
  useCutAhead(text);
  const starts = useMemo(() => blockStarts(blocks), [blocks]);
  const estimate = useCallback((block: number) => estimatedHeight(blocks[block] ?? ""), [blocks]);
  const textWindow = useTextWindow(scroller, blocks.length, blocks, estimate, useSelectionEnds(scroller, BLOCK_ATTRIBUTE));
  const { run, reveal: revealBlock } = textWindow;
  const blockAt = useCallback((offset: number) => lastAtOrBefore(starts, offset), [starts]);
  const locate = useCallback(
    (offset: number) => {
      const block = blockAt(offset);
      const element = textElement?.querySelector(`[${BLOCK_ATTRIBUTE}="${block}"]`);
      // Only a drawn block holds its text.
      return element instanceof HTMLElement && element.firstChild ? { element, start: starts[block]! } : null;
    },
    [textElement, blockAt, starts],
  );
  const reveal = useCallback((offset: number, then: () => void) => revealBlock(blockAt(offset), then), [revealBlock, blockAt]);
  useWindowedText(scroller, BLOCK_ATTRIBUTE, () => piecesText(text, blocks, starts));
  const paintSpan = useMemo(
    () => (run.last < run.first ? { start: 0, end: 0 } : { start: starts[run.first]!, end: starts[run.last]! + blocks[run.last]!.length }),
    [run, starts, blocks],
  );
  useSearchHighlight({
    container: textElement,
    matches: find.matches,
    currentIndex: find.currentIndex,
    locate,
    enabled: find.active,
    revealRequest: find.step,
    name: "quelda-search-idle",
    layoutVersion: run,
    paintSpan,
    reveal,
  });

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <PlainHeaderBar
        filename={filename}
        charCount={charCount}
        pageCount={pageCount}
        starting={starting}
        canDetect={documentId !== null}
        onDetect={actions.detect}
        onCopy={actions.copy}
        onNew={actions.startNew}
      />
      {starting && <StageBanner />}
      <DetectionWarningsBanner />
      <DocumentWarningsBanner />
      {/* The find bar stands above the text, under the header's actions. */}
      <div className="relative flex min-h-0 flex-1 flex-col">
        {findBar}
        <div ref={setScroller} className="min-h-0 flex-1 overflow-y-auto [overflow-anchor:none]">
          <div ref={setTextElement} className="mx-auto max-w-[48rem] whitespace-pre-wrap break-words p-6 font-mono text-sm">
            <TextBlocks blocks={blocks} textWindow={textWindow} />
          </div>
        </div>
      </div>
    </div>
  );
}

/**
 * Cuts the text for the review once the plain text has been painted, and holds the cut while the
 * plain layout stands: the run that replaces this layout with the review finds it ready.
 */
function useCutAhead(text: string): void {
  const held = useRef<CutText | null>(null);
  useEffect(
    () =>
      afterPaint(() => {
        held.current = cutText(text);
      }),
    [text],
  );
}

// A long text stands in blocks of lines (a long line cut over several, see lineBlocks), and only
// the blocks near the view hold their text (see useTextWindow); before a block was first drawn its
// box has its lines at the column's width (48rem less padding, monospace 14 px, line height 20 px).
// The blocks' texts joined are the text, so an offset into the text is an offset into its block's
// text node.
export const BLOCK_LINES = 16;
const LINE_PX = 20;
const CHARS_PER_LINE = 85;

export function textBlocks(text: string): string[] {
  return lineBlocks(text, BLOCK_LINES);
}

function estimatedHeight(block: string): number {
  // The line feed that ends a block ends its last line; it starts no line of its own.
  const body = block.endsWith("\n") ? block.slice(0, -1) : block;
  let lines = 0;
  for (const line of body.split("\n")) lines += Math.max(1, Math.ceil(line.length / CHARS_PER_LINE));
  return lines * LINE_PX;
}

function blockStarts(blocks: readonly string[]): number[] {
  const starts: number[] = [];
  let start = 0;
  for (const block of blocks) {
    starts.push(start);
    start += block.length;
  }
  return starts;
}

// The text between the drawn blocks stands in as one box for each stretch.
function TextBlocks({ blocks, textWindow }: { blocks: readonly string[]; textWindow: TextWindow }) {
  const { pieces, register } = textWindow;
  return pieces.map((piece) =>
    "gap" in piece ? (
      <div key={piece.key} aria-hidden style={{ height: piece.gap }} />
    ) : (
      <TextBlock key={piece.block} index={piece.block} text={blocks[piece.block]!} register={register} />
    ),
  );
}

const TextBlock = memo(function TextBlock({ index, text, register }: { index: number; text: string; register: (element: HTMLElement | null) => void }) {
  return (
    <div ref={register} {...{ [BLOCK_ATTRIBUTE]: index }}>
      {text}
    </div>
  );
});
