// The loaded document before any run: its text as it is, ready to be detected.
import { useCallback, useMemo, useState, type ReactNode } from "react";
import { DetectionWarningsBanner } from "@/detection/DetectionWarningsBanner";
import { StageBanner } from "@/detection/StageBanner";
import type { FindState } from "@/review/useFind";
import { useSearchHighlight } from "@/review/useSearchHighlight";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import type { DocumentActions } from "./DocumentViewer";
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
  const [textElement, setTextElement] = useState<HTMLDivElement | null>(null);
  const locate = useCallback(() => (textElement ? { element: textElement, start: 0 } : null), [textElement]);
  useSearchHighlight({
    container: textElement,
    matches: find.matches,
    currentIndex: find.currentIndex,
    locate,
    enabled: find.active,
    revealRequest: find.step,
    name: "quelda-search-idle",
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
      {/* The find bar floats over the text, never over the header's actions. */}
      <div className="relative flex min-h-0 flex-1 flex-col">
        {findBar}
        <div className="min-h-0 flex-1 overflow-y-auto">
          <div ref={setTextElement} className="mx-auto max-w-[48rem] whitespace-pre-wrap break-words p-6 font-mono text-sm">
            <TextBlocks text={text} />
          </div>
        </div>
      </div>
    </div>
  );
}

// A long text stands in blocks of lines; a block far from the view is neither styled nor laid out
// (content-visibility), so loading a megabyte does not lay out all of it at once. Until it is first
// shown a block stands in with its lines at the column's width (48rem less padding, monospace 14 px,
// line height 20 px). The blocks' texts joined are the text, so offsets into it stay offsets into
// the element's text nodes.
const BLOCK_LINES = 64;
const LINE_PX = 20;
const CHARS_PER_LINE = 85;

export function textBlocks(text: string): string[] {
  const blocks: string[] = [];
  let start = 0;
  let lines = 0;
  for (let index = text.indexOf("\n"); index >= 0; index = text.indexOf("\n", index + 1)) {
    lines += 1;
    if (lines < BLOCK_LINES) continue;
    blocks.push(text.slice(start, index + 1));
    start = index + 1;
    lines = 0;
  }
  if (start < text.length || blocks.length === 0) blocks.push(text.slice(start));
  return blocks;
}

function estimatedHeight(block: string): number {
  // The line feed that ends a block ends its last line; it starts no line of its own.
  const body = block.endsWith("\n") ? block.slice(0, -1) : block;
  let lines = 0;
  for (const line of body.split("\n")) lines += Math.max(1, Math.ceil(line.length / CHARS_PER_LINE));
  return lines * LINE_PX;
}

function TextBlocks({ text }: { text: string }) {
  const blocks = useMemo(() => textBlocks(text), [text]);
  return blocks.map((block, index) => (
    <div key={index} className="[content-visibility:auto]" style={{ containIntrinsicSize: `auto ${estimatedHeight(block)}px` }}>
      {block}
    </div>
  ));
}
