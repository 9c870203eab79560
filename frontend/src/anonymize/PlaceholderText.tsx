import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useMemo } from "react";
import { cn } from "@/lib/cn";
import { heldRange } from "@/lib/windowedText";
import { splitPlaceholders } from "./placeholders";
import { usePlaceholderBlocks } from "./usePlaceholderBlocks";

const ESTIMATED_BLOCK_HEIGHT = 40 * 20;

export interface PlaceholderTextProps {
  text: string;
  className?: string;
}

/** A read-only text with its placeholders marked; it scrolls itself and draws only what is in view. */
export function PlaceholderText({ text, className }: PlaceholderTextProps) {
  const { scroller, setScroller, blocks, held } = usePlaceholderBlocks(text);
  const virtualizer = useVirtualizer({
    count: blocks.length,
    getScrollElement: () => scroller.current,
    rangeExtractor: useMemo(() => heldRange(held), [held]),
    estimateSize: () => ESTIMATED_BLOCK_HEIGHT,
    overscan: 1,
    paddingStart: 24,
    paddingEnd: 24,
  });
  return (
    <div
      ref={setScroller}
      className={cn("min-h-0 overflow-y-auto", className)} data-placeholder-text="">
      <div
        className="relative mx-auto w-full max-w-3xl font-mono text-sm leading-relaxed"
        style={{ height: virtualizer.getTotalSize() }}
      >
        {virtualizer.getVirtualItems().map((item) => (
          <pre
            key={item.key}
            data-index={item.index}
            ref={virtualizer.measureElement}
            className="absolute left-0 top-0 m-0 w-full whitespace-pre-wrap break-words px-6 font-mono"
            style={{ transform: `translateY(${item.start}px)` }}
          >
            <PlaceholderBlock text={blocks[item.index]} />
          </pre>
        ))}
      </div>
    </div>
  );
}

const PlaceholderBlock = memo(function PlaceholderBlock({ text }: { text: string }) {
  return splitPlaceholders(text).map((part, index) =>
    part.isPlaceholder ? (
      <mark
        key={index}
        className="quelda-placeholder rounded bg-violet-100 px-0.5 font-bold text-violet-800 dark:bg-violet-900/50 dark:text-violet-200"
      >
        {part.text}
      </mark>
    ) : (
      <span key={index}>{part.text}</span>
    ),
  );
});
