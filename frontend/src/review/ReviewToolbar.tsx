import { Loader2 } from "lucide-react";
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { TooltipProvider } from "@/components/ui/tooltip";
import type { Detection } from "@/lib/api/types";
import { statusCountsOf } from "@/lib/detectionChanges";
import { formatDecimal } from "@/lib/numbers";
import { ProfileSelect } from "@/settings/profiles/ProfileSelect";
import type { ViewMode } from "@/stores/detection";
import { AcceptMenu, SensitivitySlider, StatusCounts, TypeFilterMenu, ViewModeToggle } from "./ToolbarParts";

export interface ReviewToolbarProps {
  detections: readonly Detection[];
  confidenceThreshold: number;
  enabledTypes: readonly string[];
  customLabels: readonly string[];
  disabledLabels: readonly string[];
  viewMode: ViewMode;
  isDetecting: boolean;
  stage: string;
  durationMs: number | null;
  /** The list is not yet the stored one: bulk decisions wait for it. */
  provisional?: boolean;
  isBulkLoading: boolean;
  onSetThreshold: (value: number) => void;
  onTogglePiiType: (type: string) => void;
  onToggleAllTypes: (enable: boolean) => void;
  onToggleLabel: (label: string) => void;
  onToggleViewMode: () => void;
  onConfirmAll: () => void;
  onConfirmHighConfidence: () => void;
  onConfirmAboveThreshold: () => void;
  onResetAll: () => void;
}

function Divider() {
  return <span aria-hidden className="h-5 w-px bg-border" />;
}

export function ReviewToolbar(props: ReviewToolbarProps) {
  const { t, i18n } = useTranslation();
  const { detections, isDetecting, stage, durationMs } = props;
  const counts = statusCountsOf(detections);
  // The profile select reads its own stores; a decision on a detection leaves it alone.
  const profileSelect = useMemo(() => <ProfileSelect />, []);
  let status = null;
  if (isDetecting) {
    status = (
      <span className="flex items-center gap-1.5 text-xs text-muted-foreground">
        <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden />
        {t("detection.candidatesFoundSoFar", { count: detections.length })}
      </span>
    );
  } else if (stage === "complete") {
    status = (
      <span className="text-xs font-medium">
        {durationMs !== null && durationMs >= 100
          ? t("detection.piiDetectionsFound", { count: detections.length, time: formatDecimal(durationMs / 1000, i18n.language) })
          : t("detection.piiDetectionsFoundNoTime", { count: detections.length })}
      </span>
    );
  }
  return (
    <TooltipProvider delayDuration={300}>
      <div role="toolbar" className="flex flex-wrap items-center gap-2 border-b px-3 py-2">
        {status}
        {detections.length > 0 && <StatusCounts counts={counts} />}
        <Divider />
        <AcceptMenu
          onConfirmAll={props.onConfirmAll}
          onConfirmHighConfidence={props.onConfirmHighConfidence}
          onConfirmAboveThreshold={props.onConfirmAboveThreshold}
          onResetAll={props.onResetAll}
          currentThreshold={props.confidenceThreshold}
          pendingCount={counts.pending}
          totalCount={detections.length}
          disabled={props.isBulkLoading}
          waitingHint={props.provisional ? t("review.provisionalHint") : undefined}
          running={isDetecting}
        />
        <TypeFilterMenu
          enabledTypes={props.enabledTypes}
          onToggle={props.onTogglePiiType}
          onToggleAll={props.onToggleAllTypes}
          customLabels={props.customLabels}
          disabledLabels={props.disabledLabels}
          onToggleLabel={props.onToggleLabel}
        />
        {profileSelect}
        <span className="flex-1" />
        <SensitivitySlider value={props.confidenceThreshold} onChange={props.onSetThreshold} />
        <Divider />
        <ViewModeToggle viewMode={props.viewMode} onToggle={props.onToggleViewMode} />
      </div>
    </TooltipProvider>
  );
}
