import { createContext, memo, useContext, useLayoutEffect, useRef, type KeyboardEvent, type MouseEvent, type ReactNode, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import type { Detection } from "@/lib/api/types";
import { cn } from "@/lib/cn";
import { getPiiColors } from "@/lib/pii";
import { filterClassesOf, HIDDEN_BY_THRESHOLD, HIDDEN_BY_TYPE, highlightLabel, isUnreachable, isUnreachableMark, syncReach, type ReviewFilters } from "./highlightClasses";

/**
 * The filters in force, held in a ref: a mark reads them when it renders, so a mark that appears
 * (streamed in, scrolled near, re-created by the view switch) carries its filter classes at once,
 * while a filter change itself re-renders nothing and only touches classes.
 */
export const ReviewFiltersContext = createContext<RefObject<ReviewFilters> | null>(null);

export interface HighlightMarkProps {
  detection: Detection;
  isSelected: boolean;
  onClick: (detection: Detection, element: HTMLElement) => void;
  children: ReactNode;
}

export const HighlightMark = memo(function HighlightMark({ detection, isSelected, onClick, children }: HighlightMarkProps) {
  const { t } = useTranslation();
  const filtersRef = useContext(ReviewFiltersContext);
  const filters = filtersRef?.current;
  const element = useRef<HTMLElement>(null);
  // React leaves a class name alone when its computed text did not change, even where a filter
  // change had touched the element meanwhile; so each render sets the filter classes itself.
  useLayoutEffect(() => {
    const current = filtersRef?.current;
    if (!element.current || !current) return;
    const classes = filterClassesOf(detection, current);
    element.current.classList.toggle(HIDDEN_BY_THRESHOLD, classes.includes(HIDDEN_BY_THRESHOLD));
    element.current.classList.toggle(HIDDEN_BY_TYPE, classes.includes(HIDDEN_BY_TYPE));
    syncReach(element.current);
  });
  const colors = getPiiColors(detection.pii_type);
  const label = highlightLabel(detection);
  const filterClasses = filters ? filterClassesOf(detection, filters) : [];
  const unreachable = isUnreachable(filterClasses, detection.status);
  // The filters may have hidden the mark since it rendered; what counts is what it shows now.
  const activate = (element: HTMLElement) => {
    if (!isUnreachableMark(element)) onClick(detection, element);
  };
  const onMouseClick = (event: MouseEvent<HTMLElement>) => {
    event.stopPropagation();
    activate(event.currentTarget);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if ((event.key !== "Enter" && event.key !== " ") || isUnreachableMark(event.currentTarget)) return;
    event.preventDefault();
    event.stopPropagation();
    activate(event.currentTarget);
  };
  return (
    <mark
      ref={element}
      role="button"
      tabIndex={unreachable ? -1 : 0}
      aria-disabled={unreachable || undefined}
      aria-label={t("review.highlightLabel", {
        type: detection.pii_type,
        text: detection.text,
        pct: Math.round(detection.confidence * 100),
      })}
      data-pii-type={detection.pii_type}
      data-pii-confidence={detection.confidence}
      data-pii-status={detection.status}
      data-custom-label={label}
      data-detection-id={detection.id}
      className={cn(
        "quelda-highlight border-b-2",
        colors.bg,
        colors.text,
        colors.border,
        isSelected && "ring-2 ring-primary ring-offset-1",
        ...filterClasses,
      )}
      onClick={onMouseClick}
      onKeyDown={onKeyDown}
    >
      {children}
    </mark>
  );
});
