// The rule list scrolls in its own box and draws only the rows near its view: at the limit of
// 500 rules, a page holding every row (each with a switch and tooltips) takes long to open, and
// each list asked again after a switch would draw them all once more.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useCallback, useEffect, useRef } from "react";
import type { DetectionRule } from "@/lib/api/types";
import { RuleRow } from "./RuleRow";

// A row with one line of badges and its hits line; rows whose badges wrap are measured.
const ESTIMATED_ROW_PX = 58;
// The box's height limit (max-h-[28rem]): the first drawing already holds the rows that fill it,
// instead of none until the box has been measured and a second drawing in the same task.
const INITIAL_RECT = { width: 0, height: 28 * 16 };

interface RuleListProps {
  rules: DetectionRule[];
  onToggle: (rule: DetectionRule, enabled: boolean) => void;
  onDelete: (rule: DetectionRule) => void;
  /** A rule just added: the list scrolls to it once, since it comes at the end, below the box's edge. */
  revealId?: string | null;
}

export function RuleList({ rules, onToggle, onDelete, revealId = null }: RuleListProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const getScrollElement = useCallback(() => scroller.current, []);
  const estimateSize = useCallback(() => ESTIMATED_ROW_PX, []);
  const getItemKey = useCallback((index: number) => rules[index]!.id, [rules]);
  const virtualizer = useVirtualizer({
    count: rules.length,
    getScrollElement,
    estimateSize,
    getItemKey,
    overscan: 8,
    initialRect: INITIAL_RECT,
  });
  const revealed = useRef<string | null>(null);
  useEffect(() => {
    if (revealId === null || revealed.current === revealId) return;
    const index = rules.findIndex((rule) => rule.id === revealId);
    if (index < 0) return;
    revealed.current = revealId;
    virtualizer.scrollToIndex(index, { align: "auto" });
  }, [revealId, rules, virtualizer]);
  return (
    <div ref={scroller} className="max-h-[28rem] overflow-y-auto rounded-md border">
      <ul className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => (
          <li
            key={item.key}
            ref={virtualizer.measureElement}
            data-index={item.index}
            className={item.index > 0 ? "absolute left-0 top-0 w-full border-t" : "absolute left-0 top-0 w-full"}
            style={{ transform: `translateY(${item.start}px)` }}
          >
            <RuleRow rule={rules[item.index]!} onToggle={onToggle} onDelete={onDelete} />
          </li>
        ))}
      </ul>
    </div>
  );
}
