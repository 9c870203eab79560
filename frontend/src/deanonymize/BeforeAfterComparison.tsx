import { Fragment, memo, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { lineBlocks, splitPlaceholders } from "@/anonymize/placeholders";

// A long reply is drawn in blocks of lines: the browser skips the layout of blocks out of view,
// and the placeholders of a block are marked once it comes near the view.
const LINES_PER_BLOCK = 40;
const LINE_HEIGHT_PX = 20;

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

/** The indices of the blocks that have come near the view; every block where nothing can tell. */
function useBlocksSeen(container: React.RefObject<HTMLDivElement | null>, blockCount: number, enabled: boolean) {
  const [seen, setSeen] = useState<ReadonlySet<number> | "all">(() => new Set([0]));
  useEffect(() => {
    const root = container.current;
    if (!enabled || !root) return;
    if (typeof IntersectionObserver === "undefined") {
      setSeen("all");
      return;
    }
    const observer = new IntersectionObserver(
      (entries) =>
        setSeen((previous) => {
          if (previous === "all") return previous;
          const next = new Set(previous);
          for (const entry of entries) if (entry.isIntersecting) next.add(Number((entry.target as HTMLElement).dataset.block));
          return next.size === previous.size ? previous : next;
        }),
      { root, rootMargin: "400px 0px" },
    );
    root.querySelectorAll("[data-block]").forEach((block) => observer.observe(block));
    return () => observer.disconnect();
  }, [container, blockCount, enabled]);
  return (index: number) => seen === "all" || seen.has(index);
}

function BlockText({ text, marked }: { text: string; marked: boolean }) {
  const container = useRef<HTMLDivElement>(null);
  const blocks = useMemo(() => lineBlocks(text, LINES_PER_BLOCK), [text]);
  const wasSeen = useBlocksSeen(container, blocks.length, marked);
  return (
    <div
      ref={container}
      className="max-h-[500px] overflow-auto rounded-md border bg-card p-3 font-mono text-sm leading-5 whitespace-pre-wrap break-words"
    >
      {blocks.map((block, index) => (
        <div
          key={index}
          data-block={index}
          style={{ contentVisibility: "auto", containIntrinsicSize: `auto ${LINES_PER_BLOCK * LINE_HEIGHT_PX}px` }}
        >
          {marked && wasSeen(index) ? <MarkedPlaceholders text={block} /> : block}
        </div>
      ))}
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
