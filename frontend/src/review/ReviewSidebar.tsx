import { useVirtualizer } from "@tanstack/react-virtual";
import { Search } from "lucide-react";
import { memo, useCallback, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Detection } from "@/lib/api/types";
import { followGroups, groupDetections, type DetectionGroup, type SidebarGroups } from "./grouping";
import type { ReviewFilters } from "./highlightClasses";
import { ResidualRiskBanner } from "./ResidualRiskBanner";
import { NONE_TOGGLED, preparedGroups, sidebarRowCache } from "./sidebarAhead";
import { flattenSidebar, groupKey, type SidebarRow } from "./sidebarRows";
import { useAfterPaint } from "./useAfterPaint";
import { DetectionRow, DetectionTypeGroupHeader, EntityClusterRow, OccurrenceRow } from "./SidebarRows";

export interface ReviewSidebarProps {
  detections: readonly Detection[];
  activeDetectionId: string | null;
  confidenceThreshold: number;
  enabledTypes: readonly string[];
  disabledLabels: readonly string[];
  isDetectionComplete: boolean;
  onScrollTo: (detection: Detection) => void;
  onConfirm: (detection: Detection) => void;
  onReject: (detection: Detection) => void;
  onConfirmCluster: (occurrences: readonly Detection[]) => void;
  onRejectCluster: (occurrences: readonly Detection[]) => void;
  onPromote: (detection: Detection) => void;
}

// Each row stands in a box of its kind's height, so the list knows every row's place without
// laying out and measuring the rows it mounts: measuring the first rows of 20,000 held the real
// window's frame that showed them, and each row that measured other than its estimate moved the
// rows after it and mounted and measured more. Only the header of the possible PII, whose hint
// may wrap, is measured.
const ROW_HEIGHTS: Record<SidebarRow["kind"], number> = {
  group: 32,
  single: 40,
  cluster: 40,
  occurrence: 20,
  possibleHeader: 56,
  possible: 40,
};

const MEASURED_ROWS: ReadonlySet<SidebarRow["kind"]> = new Set(["possibleHeader"]);

// Until the list has laid out its box it takes the window's height for its own, so that its first
// frame mounts the rows it shows instead of a few that a second pass adds to.
const initialRect = () => ({ width: 0, height: typeof window === "undefined" ? 0 : window.innerHeight });

/** Stands in for the detections until the sidebar's first frame has been painted. */
const NOT_YET_GROUPED = { detections: [], threshold: 0, enabledTypes: [], disabledLabels: [] } as const satisfies {
  detections: readonly Detection[];
  threshold: number;
  enabledTypes: readonly string[];
  disabledLabels: readonly string[];
};

function filtersOf(input: { threshold: number; enabledTypes: readonly string[]; disabledLabels: readonly string[] }) {
  return { confidenceThreshold: input.threshold, enabledTypes: input.enabledTypes, disabledLabels: input.disabledLabels };
}

function sameFilters(a: ReviewFilters, b: ReviewFilters): boolean {
  return a.confidenceThreshold === b.confidenceThreshold && a.enabledTypes === b.enabledTypes && a.disabledLabels === b.disabledLabels;
}

/** The rows as they were while each row's key stays the same: the keys' order is what the list measures by. */
function useSameKeys(rows: readonly SidebarRow[]): readonly SidebarRow[] {
  const kept = useRef(rows);
  const before = kept.current;
  if (before !== rows && (before.length !== rows.length || rows.some((row, index) => row.key !== before[index]!.key))) kept.current = rows;
  return kept.current;
}

function toggled(set: ReadonlySet<string>, key: string): Set<string> {
  const next = new Set(set);
  if (!next.delete(key)) next.add(key);
  return next;
}

export function ReviewSidebar(props: ReviewSidebarProps) {
  const { t } = useTranslation();
  const { activeDetectionId, isDetectionComplete } = props;
  // Regrouping 20,000 detections waits until the text has painted a decision or a slider step;
  // the list follows right after. So does a first grouping, unless the list was grouped ahead
  // (a completed run's stored list is): then the sidebar appears with its rows at once.
  const input = useMemo(
    () => ({ detections: props.detections, threshold: props.confidenceThreshold, enabledTypes: props.enabledTypes, disabledLabels: props.disabledLabels }),
    [props.detections, props.confidenceThreshold, props.enabledTypes, props.disabledLabels],
  );
  const [mountedPrepared] = useState(() => preparedGroups(input.detections, filtersOf(input)) !== undefined);
  const shown = useAfterPaint(input, mountedPrepared ? input : NOT_YET_GROUPED);
  const { detections, threshold, enabledTypes, disabledLabels } = shown;
  // The latest group shown under each key: a filter that hides groups and shows them again finds
  // them folded, with their rows, as long as their detections are the same objects.
  const knownGroups = useRef(new Map<string, DetectionGroup>());
  const lastGrouped = useRef<{ detections: readonly Detection[]; filters: ReviewFilters; groups: SidebarGroups } | null>(null);
  const groups = useMemo(() => {
    const filters = { confidenceThreshold: threshold, enabledTypes, disabledLabels };
    const known = knownGroups.current;
    const last = lastGrouped.current;
    // A decision follows the groups it touches; anything else groups the list afresh.
    const followed = last && sameFilters(last.filters, filters) ? followGroups(last.groups, last.detections, detections, filters) : null;
    const next =
      followed ??
      preparedGroups(detections, filters) ??
      groupDetections(detections, filters, { typeGroups: [...known.values()], labelGroups: [], possiblePii: [], itemsVisible: 0 });
    for (const group of [...next.typeGroups, ...next.labelGroups]) known.set(groupKey(group), group);
    lastGrouped.current = { detections, filters, groups: next };
    return next;
  }, [detections, threshold, enabledTypes, disabledLabels]);
  const [collapsedGroups, setCollapsedGroups] = useState<ReadonlySet<string>>(NONE_TOGGLED);
  const [expandedClusters, setExpandedClusters] = useState<ReadonlySet<string>>(NONE_TOGGLED);
  const rows = useMemo(
    () => flattenSidebar(groups, collapsedGroups, expandedClusters, sidebarRowCache),
    [groups, collapsedGroups, expandedClusters],
  );

  const scroller = useRef<HTMLDivElement | null>(null);
  // Stable between renders of the same rows, so the list's measurements are redone only when they change.
  const estimateSize = useCallback((index: number) => ROW_HEIGHTS[rows[index]!.kind], [rows]);
  // A decision gives rows new objects under the same keys: the list keeps its measurements of all
  // rows instead of laying out every one of 20,000 again.
  const keyed = useSameKeys(rows);
  const getItemKey = useCallback((index: number) => keyed[index]!.key, [keyed]);
  const getScrollElement = useCallback(() => scroller.current, []);
  const [firstRect] = useState(initialRect);
  const virtualizer = useVirtualizer({ count: rows.length, getScrollElement, estimateSize, getItemKey, overscan: 12, initialRect: firstRect });

  const toggleGroup = useCallback((key: string) => setCollapsedGroups((set) => toggled(set, key)), []);
  const toggleCluster = useCallback((key: string) => setExpandedClusters((set) => toggled(set, key)), []);

  const latest = useRef(props);
  latest.current = props;
  // Stable for the rows' memo; each call reaches the handlers of the latest render.
  const handlers = useMemo<RowHandlers>(
    () => ({
      onScrollTo: (detection) => latest.current.onScrollTo(detection),
      onConfirm: (detection) => latest.current.onConfirm(detection),
      onReject: (detection) => latest.current.onReject(detection),
      onConfirmCluster: (occurrences) => latest.current.onConfirmCluster(occurrences),
      onRejectCluster: (occurrences) => latest.current.onRejectCluster(occurrences),
      onPromote: (detection) => latest.current.onPromote(detection),
      toggleGroup,
      toggleCluster,
    }),
    [toggleGroup, toggleCluster],
  );

  let body;
  if (shown === NOT_YET_GROUPED) {
    body = <div className="min-h-0 flex-1" />;
  } else if (isDetectionComplete && detections.length === 0) {
    body = (
      <div className="flex flex-col items-center gap-2 px-4 py-8 text-center text-xs text-muted-foreground">
        <Search className="h-5 w-5" aria-hidden />
        <p>{t("detection.noDetections")}</p>
      </div>
    );
  } else if (groups.itemsVisible === 0 && groups.possiblePii.length === 0) {
    body = (
      <div className="px-4 py-8 text-center text-xs text-muted-foreground">
        <p>{t("review.noDetectionsFilter")}</p>
        <p className="mt-1">{t("review.noDetectionsFilterHint")}</p>
      </div>
    );
  } else {
    body = (
      <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto px-2 py-1" data-testid="review-sidebar-list">
        <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map((item) => {
            const row = rows[item.index]!;
            const measured = MEASURED_ROWS.has(row.kind);
            return (
              <div
                key={item.key}
                data-index={item.index}
                ref={measured ? virtualizer.measureElement : undefined}
                className="absolute left-0 top-0 w-full"
                style={{ transform: `translateY(${item.start}px)`, height: measured ? undefined : ROW_HEIGHTS[row.kind] }}
              >
                <SidebarRowView row={row} activeDetectionId={activeDetectionId} handlers={handlers} />
              </div>
            );
          })}
        </div>
      </div>
    );
  }

  return (
    <aside className="flex h-full min-h-0 flex-col">
      <div className="flex items-baseline justify-between border-b px-3 py-2">
        <h2 className="text-sm font-semibold">{t("review.detections")}</h2>
        {shown !== NOT_YET_GROUPED && (
          <span className="text-xs tabular-nums text-muted-foreground">{t("review.itemsVisible", { count: groups.itemsVisible })}</span>
        )}
      </div>
      <ResidualRiskBanner />
      {body}
      <p className="border-t px-3 py-2 text-[10px] leading-snug text-muted-foreground">{t("review.scopeNote")}</p>
    </aside>
  );
}

type RowHandlers = Pick<ReviewSidebarProps, "onScrollTo" | "onConfirm" | "onReject" | "onConfirmCluster" | "onRejectCluster" | "onPromote"> & {
  toggleGroup: (key: string) => void;
  toggleCluster: (key: string) => void;
};

interface SidebarRowViewProps {
  row: SidebarRow;
  activeDetectionId: string | null;
  handlers: RowHandlers;
}

function sameDetections(a: readonly Detection[], b: readonly Detection[]): boolean {
  return a === b || (a.length === b.length && a.every((detection, index) => detection === b[index]));
}

function holdsActive(row: SidebarRow, activeDetectionId: string | null): boolean {
  if (activeDetectionId === null) return false;
  if (row.kind === "cluster") return row.occurrences.some((o) => o.id === activeDetectionId);
  return "detection" in row && row.detection.id === activeDetectionId;
}

/**
 * A decision refolds its group, which gives every row of the group a new object; a row re-renders
 * only when what it shows changed.
 */
function sameRow(before: SidebarRowViewProps, after: SidebarRowViewProps): boolean {
  if (before.handlers !== after.handlers) return false;
  if (holdsActive(before.row, before.activeDetectionId) !== holdsActive(after.row, after.activeDetectionId)) return false;
  const a = before.row;
  const b = after.row;
  if (a === b) return true;
  if (a.kind !== b.kind || a.key !== b.key) return false;
  switch (a.kind) {
    case "group":
      return b.kind === "group" && a.group === b.group && a.expanded === b.expanded;
    case "cluster":
      return b.kind === "cluster" && a.expanded === b.expanded && sameDetections(a.occurrences, b.occurrences);
    case "occurrence":
      return b.kind === "occurrence" && a.detection === b.detection && a.number === b.number;
    case "single":
    case "possible":
      return (b.kind === "single" || b.kind === "possible") && a.detection === b.detection;
    case "possibleHeader":
      return true;
  }
}

const SidebarRowView = memo(function SidebarRowView({ row, activeDetectionId, handlers }: SidebarRowViewProps) {
  const { t } = useTranslation();
  switch (row.kind) {
    case "group":
      return <DetectionTypeGroupHeader group={row.group} expanded={row.expanded} onToggle={() => handlers.toggleGroup(row.key)} />;
    case "single":
    case "possible": {
      const entry = (
        <DetectionRow
          detection={row.detection}
          isActive={row.detection.id === activeDetectionId}
          onScrollTo={handlers.onScrollTo}
          onConfirm={handlers.onConfirm}
          onReject={handlers.onReject}
          onPromote={row.kind === "possible" ? handlers.onPromote : undefined}
        />
      );
      // Possible PII stays faint until the person turns to it.
      return row.kind === "possible" ? <div className="opacity-50 focus-within:opacity-100 hover:opacity-100">{entry}</div> : entry;
    }
    case "cluster":
      return (
        <EntityClusterRow
          occurrences={row.occurrences}
          expanded={row.expanded}
          onToggle={() => handlers.toggleCluster(row.key)}
          activeDetectionId={activeDetectionId}
          onConfirmCluster={handlers.onConfirmCluster}
          onRejectCluster={handlers.onRejectCluster}
        />
      );
    case "occurrence":
      return <OccurrenceRow detection={row.detection} number={row.number} isActive={row.detection.id === activeDetectionId} onScrollTo={handlers.onScrollTo} />;
    case "possibleHeader":
      return (
        <div className="mt-2 border-t pt-2">
          <h3 className="text-xs font-medium">{t("review.possiblePii")}</h3>
          <p className="text-[10px] text-muted-foreground opacity-60">{t("review.possiblePiiHint")}</p>
        </div>
      );
  }
}, sameRow);
