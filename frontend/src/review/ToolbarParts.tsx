import { CheckCheck, CheckCircle2, ChevronDown, Clock, EyeOff, Layers, ScanText, SlidersHorizontal, XCircle } from "lucide-react";
import { memo, useId } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import {
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import { Slider } from "@/components/ui/slider";
import { SimpleTooltip } from "@/components/ui/tooltip";
import { cn } from "@/lib/cn";
import type { StatusCounts as StatusCountFigures } from "@/lib/detectionChanges";
import { ALL_PII_TYPES } from "@/lib/pii";
import { sensitivityLabelKey } from "@/lib/sensitivity";
import type { ViewMode } from "@/stores/detection";
import { roundThreshold } from "./highlightClasses";
import { TypeDot } from "./TypeDot";

export function StatusCounts({ counts }: { counts: StatusCountFigures }) {
  const items = [
    { count: counts.confirmed, Icon: CheckCircle2, color: "text-green-600 dark:text-green-400", key: "confirmed" },
    { count: counts.pending, Icon: Clock, color: "text-amber-600 dark:text-amber-400", key: "pending" },
    { count: counts.rejected, Icon: XCircle, color: "text-muted-foreground", key: "rejected" },
  ];
  return (
    <span className="flex items-center gap-2 text-xs tabular-nums">
      {items
        .filter((item) => item.count > 0)
        .map(({ count, Icon, color, key }) => (
          <span key={key} className={cn("flex items-center gap-1", color)}>
            <Icon className="h-3.5 w-3.5" aria-hidden />
            {count}
          </span>
        ))}
    </span>
  );
}

export interface AcceptMenuProps {
  onConfirmAll: () => void;
  onConfirmHighConfidence: () => void;
  onConfirmAboveThreshold: () => void;
  onResetAll: () => void;
  currentThreshold: number;
  pendingCount: number;
  totalCount: number;
  disabled: boolean;
  /** Why the decisions must wait; the menu stays shut while it is given. */
  waitingHint?: string;
  /** While the run streams, the hint is shown whole, on a line of the toolbar of its own where it must. */
  running?: boolean;
}

export function AcceptMenu(props: AcceptMenuProps) {
  const { t } = useTranslation();
  const { pendingCount, totalCount, waitingHint } = props;
  const decidedCount = totalCount - pendingCount;
  const hintId = useId();
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button
          variant="outline"
          size="sm"
          disabled={props.disabled || totalCount === 0 || waitingHint !== undefined}
          aria-describedby={waitingHint !== undefined ? hintId : undefined}
        >
          <CheckCheck className="h-3.5 w-3.5" aria-hidden />
          {t("review.accept")}
          <ChevronDown className="h-3 w-3" aria-hidden />
        </Button>
      </DropdownMenuTrigger>
      {/* While the run streams the hint is read whole, in two short lines beside the button or on
          the toolbar's next line: the toolbar's height changes anyway when the run ends and the
          stage banner goes. From then until the stored list comes in the Anonymize button is
          shown under the toolbar, and the hint takes only room the toolbar has to spare (cut short
          where there is little), so that its going never moves that button up under a click. */}
      {waitingHint !== undefined && (
        <span
          id={hintId}
          title={props.running ? undefined : waitingHint}
          className={cn(
            "text-xs text-muted-foreground",
            props.running ? "line-clamp-2 max-w-56 shrink-0 leading-tight" : "min-w-0 grow-[1000] basis-0 truncate",
          )}
        >
          {waitingHint}
        </span>
      )}
      <DropdownMenuContent align="start" className="w-52">
        {pendingCount > 0 && (
          <>
            <DropdownMenuItem onSelect={props.onConfirmAll}>{t("review.acceptAll", { count: pendingCount })}</DropdownMenuItem>
            <DropdownMenuItem onSelect={props.onConfirmHighConfidence}>{t("review.acceptHighConfidence")}</DropdownMenuItem>
            <DropdownMenuItem onSelect={props.onConfirmAboveThreshold}>
              {t("review.acceptAboveThreshold", { pct: Math.round(props.currentThreshold * 100) })}
            </DropdownMenuItem>
          </>
        )}
        {pendingCount > 0 && decidedCount > 0 && <DropdownMenuSeparator />}
        {decidedCount > 0 && <DropdownMenuItem onSelect={props.onResetAll}>{t("review.resetToPending")}</DropdownMenuItem>}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

export interface TypeFilterMenuProps {
  enabledTypes: readonly string[];
  onToggle: (type: string) => void;
  onToggleAll: (enable: boolean) => void;
  customLabels: readonly string[];
  disabledLabels: readonly string[];
  onToggleLabel: (label: string) => void;
}

// The menus and the slider do not show the detections: a decision leaves them as they are.
export const TypeFilterMenu = memo(function TypeFilterMenu({ enabledTypes, onToggle, onToggleAll, customLabels, disabledLabels, onToggleLabel }: TypeFilterMenuProps) {
  const { t } = useTranslation();
  const enabled = new Set(enabledTypes);
  const enabledCount = ALL_PII_TYPES.filter((type) => enabled.has(type)).length;
  const allEnabled = enabledCount === ALL_PII_TYPES.length;
  // The menu stays open while boxes are ticked.
  const keepOpen = (event: Event) => event.preventDefault();
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="outline" size="sm">
          <Layers className="h-3.5 w-3.5" aria-hidden />
          {t("review.types")}
          {!allEnabled && (
            <span
              className={cn(
                "ml-0.5 inline-flex h-4 min-w-4 items-center justify-center rounded-full px-1 text-[10px] tabular-nums",
                enabledCount === 0 ? "bg-destructive text-destructive-foreground" : "bg-primary text-primary-foreground",
              )}
            >
              {enabledCount}
            </span>
          )}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="start" className="max-h-[var(--radix-dropdown-menu-content-available-height)] w-48 overflow-y-auto">
        <div className="flex items-center justify-between px-2 py-1.5">
          <DropdownMenuLabel className="p-0">{t("review.piiTypes")}</DropdownMenuLabel>
          <button type="button" className="text-xs text-primary hover:underline" onClick={() => onToggleAll(!allEnabled)}>
            {t(allEnabled ? "review.deselectAll" : "review.selectAll")}
          </button>
        </div>
        <DropdownMenuSeparator />
        {ALL_PII_TYPES.map((type) => (
          <DropdownMenuCheckboxItem key={type} checked={enabled.has(type)} onCheckedChange={() => onToggle(type)} onSelect={keepOpen}>
            <TypeDot type={type} />
            {t(`piiTypes.${type}`)}
          </DropdownMenuCheckboxItem>
        ))}
        {customLabels.length > 0 && (
          <>
            <DropdownMenuSeparator />
            <DropdownMenuLabel>{t("review.customTypes")}</DropdownMenuLabel>
            {customLabels.map((label) => (
              <DropdownMenuCheckboxItem
                key={label}
                checked={!disabledLabels.includes(label)}
                onCheckedChange={() => onToggleLabel(label)}
                onSelect={keepOpen}
              >
                <TypeDot type="OTHER" customLabel />
                <span className="font-mono text-xs">{label}</span>
              </DropdownMenuCheckboxItem>
            ))}
          </>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
});

export const SensitivitySlider = memo(function SensitivitySlider({ value, onChange }: { value: number; onChange: (value: number) => void }) {
  const { t } = useTranslation();
  return (
    <SimpleTooltip
      content={
        <span className="block">
          <span className="block font-medium">{t("review.sensitivity")}</span>
          {t("review.sensitivityHint")}
        </span>
      }
    >
      <div className="flex items-center gap-2">
        <SlidersHorizontal className="h-3.5 w-3.5 text-muted-foreground" aria-hidden />
        <div className="w-28">
          <Slider
            min={0}
            max={1}
            step={0.05}
            value={[value]}
            thumbLabel={t("review.confidenceThreshold")}
            onValueChange={([next]) => onChange(roundThreshold(next ?? value))}
          />
        </div>
        <span className="whitespace-nowrap text-xs tabular-nums text-muted-foreground">
          {t(sensitivityLabelKey(value))} ({Math.round(value * 100)}%)
        </span>
      </div>
    </SimpleTooltip>
  );
});

export const ViewModeToggle = memo(function ViewModeToggle({ viewMode, onToggle }: { viewMode: ViewMode; onToggle: () => void }) {
  const { t } = useTranslation();
  const original = viewMode === "original";
  return (
    <SimpleTooltip content={t(original ? "review.previewAnonymized" : "review.switchOriginal")}>
      <Button variant={original ? "outline" : "default"} size="sm" onClick={onToggle}>
        {original ? <ScanText className="h-3.5 w-3.5" aria-hidden /> : <EyeOff className="h-3.5 w-3.5" aria-hidden />}
        {t(original ? "review.viewOriginal" : "review.viewAnonymized")}
      </Button>
    </SimpleTooltip>
  );
});

