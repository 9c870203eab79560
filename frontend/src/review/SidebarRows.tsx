import { ArrowUp, Check, ChevronDown, ChevronRight, RotateCcw, X } from "lucide-react";
import type { KeyboardEvent, ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import type { Detection } from "@/lib/api/types";
import { cn } from "@/lib/cn";
import { confidenceTextColor, formatSources } from "@/lib/pii";
import type { DetectionGroup } from "./grouping";
import { groupStatusCounts, longestText } from "./grouping";
import { highlightLabel } from "./highlightClasses";
import { TypeDot } from "./TypeDot";

const percent = (confidence: number) => `${Math.round(confidence * 100)}%`;

function onActivateKey(action: () => void) {
  return (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    action();
  };
}

/** Buttons that show when the row is hovered or holds the focus. */
function RowActions({ children, always }: { children: ReactNode; always?: boolean }) {
  return (
    <div className={cn("flex shrink-0 items-center gap-0.5", !always && "opacity-0 group-hover:opacity-100 group-focus-within:opacity-100")}>
      {children}
    </div>
  );
}

function IconAction({ title, onClick, children, variant = "ghost" }: { title: string; onClick: () => void; children: ReactNode; variant?: "ghost" | "outline" }) {
  return (
    <Button variant={variant} size="icon" className="h-6 w-6" title={title} aria-label={title} onClick={onClick}>
      {children}
    </Button>
  );
}

function RuleBadge() {
  const { t } = useTranslation();
  return (
    <Badge variant="outline" className="border-blue-300 px-1 py-0 text-[10px] text-blue-700 dark:border-blue-700 dark:text-blue-300" title={t("review.ruleBadgeHint")}>
      {t("review.sourceRule")}
    </Badge>
  );
}

function ConfirmedBadge() {
  return (
    <Badge variant="outline" className="border-green-300 px-1 py-0 text-[10px] text-green-700 dark:border-green-700 dark:text-green-400">
      ✓
    </Badge>
  );
}

export interface DetectionRowProps {
  detection: Detection;
  isActive: boolean;
  onScrollTo: (detection: Detection) => void;
  onConfirm: (detection: Detection) => void;
  onReject: (detection: Detection) => void;
  /** Possible PII rows offer promotion instead of confirm and reject. */
  onPromote?: (detection: Detection) => void;
}

export function DetectionRow({ detection, isActive, onScrollTo, onConfirm, onReject, onPromote }: DetectionRowProps) {
  const { t } = useTranslation();
  const rejected = detection.status === "rejected";
  const confirmed = detection.status === "confirmed";
  const label = highlightLabel(detection);
  const sources = formatSources(detection.source, t);
  return (
    <div className={cn("group flex items-center gap-1 rounded-md px-1 py-1 hover:bg-muted/60", isActive && "bg-primary/10 ring-1 ring-primary", rejected && "opacity-50")}>
      <div
        role="button"
        tabIndex={0}
        className="flex min-w-0 flex-1 cursor-pointer items-start gap-1.5 rounded-sm outline-none focus-visible:ring-2 focus-visible:ring-ring"
        onClick={() => onScrollTo(detection)}
        onKeyDown={onActivateKey(() => onScrollTo(detection))}
      >
        <span className="w-3.5 shrink-0" aria-hidden />
        <TypeDot type={detection.pii_type} customLabel={label !== undefined} className="mt-1" />
        <span className="min-w-0 flex-1">
          <span className={cn("block truncate font-mono text-xs", rejected && "text-muted-foreground line-through")}>{detection.text}</span>
          {/* One line of its own height: the sidebar's list gives every row of this kind the same box. */}
          <span className="flex h-4 items-center gap-1 overflow-hidden whitespace-nowrap text-[10px] text-muted-foreground">
            <span className={cn("tabular-nums", confidenceTextColor(detection.confidence))}>{percent(detection.confidence)}</span>
            {sources && <span>{sources}</span>}
            {confirmed && <ConfirmedBadge />}
            {detection.rule_id && <RuleBadge />}
            {label !== undefined && (
              <Badge variant="outline" className="px-1 py-0 font-mono text-[10px]" title={t("review.customTypeBadgeHint")}>
                [{label}]
              </Badge>
            )}
          </span>
        </span>
      </div>
      {onPromote ? (
        <RowActions>
          <IconAction title={t("review.promote")} onClick={() => onPromote(detection)}>
            <ArrowUp className="h-3.5 w-3.5" aria-hidden />
          </IconAction>
        </RowActions>
      ) : rejected ? (
        <RowActions always>
          <IconAction variant="outline" title={t("review.restore")} onClick={() => onConfirm(detection)}>
            <RotateCcw className="h-3.5 w-3.5" aria-hidden />
          </IconAction>
        </RowActions>
      ) : (
        <RowActions>
          {!confirmed && (
            <IconAction title={t("review.confirm")} onClick={() => onConfirm(detection)}>
              <Check className="h-3.5 w-3.5 text-green-600" aria-hidden />
            </IconAction>
          )}
          <IconAction title={t("review.reject")} onClick={() => onReject(detection)}>
            <X className="h-3.5 w-3.5 text-red-600" aria-hidden />
          </IconAction>
        </RowActions>
      )}
    </div>
  );
}

export interface EntityClusterRowProps {
  occurrences: readonly Detection[];
  expanded: boolean;
  onToggle: () => void;
  activeDetectionId: string | null;
  onConfirmCluster: (occurrences: readonly Detection[]) => void;
  onRejectCluster: (occurrences: readonly Detection[]) => void;
}

export function EntityClusterRow({ occurrences, expanded, onToggle, activeDetectionId, onConfirmCluster, onRejectCluster }: EntityClusterRowProps) {
  const { t } = useTranslation();
  const first = occurrences[0]!;
  const allConfirmed = occurrences.every((o) => o.status === "confirmed");
  const allRejected = occurrences.every((o) => o.status === "rejected");
  const highest = Math.max(...occurrences.map((o) => o.confidence));
  const holdsActive = occurrences.some((o) => o.id === activeDetectionId);
  const Chevron = expanded ? ChevronDown : ChevronRight;
  return (
    <div className={cn("group flex items-center gap-1 rounded-md px-1 py-1 hover:bg-muted/60", !expanded && holdsActive && "bg-primary/10 ring-1 ring-primary", allRejected && "opacity-50")}>
      <div
        role="button"
        tabIndex={0}
        aria-expanded={expanded}
        className="flex min-w-0 flex-1 cursor-pointer items-center gap-1.5 rounded-sm outline-none focus-visible:ring-2 focus-visible:ring-ring"
        onClick={onToggle}
        onKeyDown={onActivateKey(onToggle)}
      >
        <Chevron className="h-3.5 w-3.5 shrink-0 text-muted-foreground" aria-hidden />
        <TypeDot type={first.pii_type} customLabel={highlightLabel(first) !== undefined} />
        <span className={cn("min-w-0 flex-1 truncate font-mono text-xs", allRejected && "text-muted-foreground line-through")}>{longestText(occurrences)}</span>
        <span className={cn("text-[10px] tabular-nums", confidenceTextColor(highest))}>{percent(highest)}</span>
        <Badge variant="outline" className="px-1 py-0 text-[10px] tabular-nums" title={t("review.occurrences", { n: occurrences.length })}>
          ×{occurrences.length}
        </Badge>
        {allConfirmed && <ConfirmedBadge />}
        {occurrences.some((o) => o.rule_id) && <RuleBadge />}
      </div>
      <RowActions>
        {!allConfirmed && (
          <IconAction title={t("review.confirmEntity")} onClick={() => onConfirmCluster(occurrences)}>
            <Check className="h-3.5 w-3.5 text-green-600" aria-hidden />
          </IconAction>
        )}
        {!allRejected && (
          <IconAction title={t("review.rejectEntity")} onClick={() => onRejectCluster(occurrences)}>
            <X className="h-3.5 w-3.5 text-red-600" aria-hidden />
          </IconAction>
        )}
      </RowActions>
    </div>
  );
}

export function OccurrenceRow({ detection, number, isActive, onScrollTo }: { detection: Detection; number: number; isActive: boolean; onScrollTo: (detection: Detection) => void }) {
  const rejected = detection.status === "rejected";
  return (
    <div
      role="button"
      tabIndex={0}
      className={cn("ml-6 flex cursor-pointer items-center gap-1.5 rounded-sm px-1 py-0.5 text-xs hover:bg-muted/60 outline-none focus-visible:ring-2 focus-visible:ring-ring", isActive && "bg-primary/10")}
      onClick={() => onScrollTo(detection)}
      onKeyDown={onActivateKey(() => onScrollTo(detection))}
    >
      <span className="w-5 text-right tabular-nums text-muted-foreground">{number}.</span>
      <span className={cn("min-w-0 flex-1 truncate font-mono", rejected && "text-muted-foreground line-through")}>{detection.text}</span>
      {detection.status === "confirmed" && <Check className="h-3 w-3 text-green-600" aria-hidden />}
      {rejected && <X className="h-3 w-3 text-red-600" aria-hidden />}
    </div>
  );
}

export function DetectionTypeGroupHeader({ group, expanded, onToggle }: { group: DetectionGroup; expanded: boolean; onToggle: () => void }) {
  const { t } = useTranslation();
  const { confirmed, pending } = groupStatusCounts(group);
  const Chevron = expanded ? ChevronDown : ChevronRight;
  return (
    <button
      type="button"
      aria-expanded={expanded}
      className="flex w-full items-center gap-1.5 rounded-md px-1 py-1.5 text-left text-xs font-medium hover:bg-muted/60 outline-none focus-visible:ring-2 focus-visible:ring-ring"
      onClick={onToggle}
    >
      <Chevron className="h-3.5 w-3.5 text-muted-foreground" aria-hidden />
      <TypeDot type={group.type} customLabel={group.customLabel !== undefined} />
      <span className={cn("flex-1 truncate", group.customLabel !== undefined && "font-mono")}>{group.customLabel ?? t(`piiTypes.${group.type}`)}</span>
      {confirmed > 0 && (
        <Badge variant="outline" className="border-green-300 px-1 py-0 text-[10px] tabular-nums text-green-700 dark:border-green-700 dark:text-green-400">
          {confirmed} ✓
        </Badge>
      )}
      {pending > 0 && (
        <Badge variant="secondary" className="px-1 py-0 text-[10px] tabular-nums">
          {pending}
        </Badge>
      )}
    </button>
  );
}
