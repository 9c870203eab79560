import { observeElementRect, useVirtualizer, type Virtualizer } from "@tanstack/react-virtual";
import { Fragment, memo, useCallback, useMemo } from "react";
import { useTranslation } from "react-i18next";
import { splitPlaceholders } from "@/anonymize/placeholders";
import { usePlaceholderBlocks } from "@/anonymize/usePlaceholderBlocks";
import { heldRange } from "@/lib/windowedText";

// A long reply is drawn in blocks of lines, and only the blocks near the view are in the page:
// a megabyte of text with twenty thousand marked placeholders held in the page at once takes
// seconds to lay out and makes every later frame pay for it. Blocks out of view are space of
// their estimated height until they are drawn and measured (usePlaceholderBlocks cuts them).
const LINE_HEIGHT_PX = 20;
const BOX_HEIGHT_PX = 500;
// Roughly the monospace characters one line of a column holds before it wraps.
const CHARS_PER_LINE = 60;

const MarkedPlaceholders = memo(function MarkedPlaceholders({ text }: { text: string }) {
  return splitPlaceholders(text).map((part, index) =>
    part.isPlaceholder ? (
      <mark key={index} className="quelda-placeholder rounded-sm bg-violet-100 px-0.5 text-violet-800 dark:bg-violet-900/50 dark:text-violet-200">
        {part.text}
      </mark>
    ) : (
      <Fragment key={index}>{part.text}</Fragment>
    ),
  );
});

/** The block's height if each of its lines wraps at the column's estimated width. */
function estimatedHeight(block: string): number {
  let rows = 0;
  for (const line of block.split("\n")) rows += Math.max(1, Math.ceil(line.length / CHARS_PER_LINE));
  // A block ending in a line break has no line after it.
  if (block.endsWith("\n")) rows -= 1;
  return Math.max(1, rows) * LINE_HEIGHT_PX;
}

/** A box not laid out yet (no size known) draws what fills it once it is. */
function observeBoxRect(instance: Virtualizer<HTMLDivElement, Element>, report: (rect: { width: number; height: number }) => void) {
  return observeElementRect(instance, (rect) => report(rect.height > 0 ? rect : { width: rect.width, height: BOX_HEIGHT_PX }));
}

function BlockText({ text, marked }: { text: string; marked: boolean }) {
  const { scroller, setScroller, blocks, held } = usePlaceholderBlocks(text);
  const getScrollElement = useCallback(() => scroller.current, []);
  const estimateSize = useCallback((index: number) => estimatedHeight(blocks[index]!), [blocks]);
  const virtualizer = useVirtualizer({
    count: blocks.length,
    getScrollElement,
    estimateSize,
    overscan: 2,
    rangeExtractor: useMemo(() => heldRange(held), [held]),
    initialRect: { width: 0, height: BOX_HEIGHT_PX },
    observeElementRect: observeBoxRect,
  });
  return (
    <div
      ref={setScroller}
      style={{ maxHeight: BOX_HEIGHT_PX }}
      className="overflow-auto rounded-md border bg-card p-3 font-mono text-sm leading-5 whitespace-pre-wrap break-words"
    >
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => (
          <div
            key={item.key}
            ref={virtualizer.measureElement}
            data-index={item.index}
            className="absolute left-0 top-0 w-full"
            style={{ transform: `translateY(${item.start}px)` }}
          >
            {marked ? <MarkedPlaceholders text={blocks[item.index]!} /> : blocks[item.index]}
          </div>
        ))}
      </div>
    </div>
  );
}

function Column({ heading, text, marked }: { heading: string; text: string; marked: boolean }) {
  return (
    <section aria-label={heading} className="flex min-w-0 flex-col gap-2">
      <h3 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{heading}</h3>
      <BlockText text={text} marked={marked} />
    </section>
  );
}

export function BeforeAfterComparison({ inputText, restoredText }: { inputText: string; restoredText: string }) {
  const { t } = useTranslation();
  return (
    <div className="grid grid-cols-2 gap-4">
      <Column heading={t("deanonymize.inputLabel")} text={inputText} marked />
      <Column heading={t("deanonymize.restoredLabel")} text={restoredText} marked={false} />
    </div>
  );
}
