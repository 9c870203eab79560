// The review of a run: highlights while the run streams, then the sidebar, the anonymize bar and
// the hint to re-detect when the settings or rules changed since.
import { AlertTriangle, RefreshCw } from "lucide-react";
import { useMemo, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { AnonymizeBar } from "@/anonymize/AnonymizeBar";
import { Button } from "@/components/ui/button";
import { DetectionWarningsBanner } from "@/detection/DetectionWarningsBanner";
import { isProvisionalDetection } from "@/detection/run";
import { StageBanner } from "@/detection/StageBanner";
import type { Detection } from "@/lib/api/types";
import { AnnotatedText } from "@/review/AnnotatedText";
import { ManualMarkPopover } from "@/review/ManualMarkPopover";
import { useReviewActions, type BulkKind } from "@/review/reviewActions";
import { ReviewSidebar } from "@/review/ReviewSidebar";
import { ReviewToolbar } from "@/review/ReviewToolbar";
import type { FindState } from "@/review/useFind";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import { useSettingsStore } from "@/stores/settings";
import type { DocumentActions } from "./DocumentViewer";
import { DocumentWarningsBanner } from "./DocumentWarningsBanner";
import { ReviewHeaderBar } from "./DocumentHeaderBar";
import { redetectPending } from "./redetect";
import type { RuleData } from "./useRuleData";

/** The distinct custom labels of the loaded OTHER detections, sorted. */
export function detectionLabels(detections: readonly Detection[]): string[] {
  const labels = new Set<string>();
  for (const detection of detections) {
    if (detection.pii_type !== "OTHER" || !detection.metadata_json) continue;
    try {
      const label = (JSON.parse(detection.metadata_json) as { custom_label?: unknown }).custom_label;
      if (typeof label === "string" && label !== "") labels.add(label);
    } catch {
      // Metadata that is not JSON carries no label.
    }
  }
  return [...labels].sort();
}

interface ReviewLayoutProps {
  text: string;
  find: FindState;
  findBar: ReactNode;
  actions: DocumentActions;
  rules: RuleData;
  selectedDetectionId: string | null;
  onSelect: (detection: Detection) => void;
}

export function ReviewLayout({ text, find, findBar, actions, rules, selectedDetectionId, onSelect }: ReviewLayoutProps) {
  const { t } = useTranslation();
  const documentId = useDocumentStore((s) => s.id);
  const filename = useDocumentStore((s) => s.filename);
  const charCount = useDocumentStore((s) => s.charCount);
  const run = useDetectionStore();
  const detectionLanguage = useSettingsStore((s) => s.detectionLanguage);
  const detectionDepth = useSettingsStore((s) => s.detectionDepth);
  const isAnonymizing = useAnonymizationStore((s) => s.isAnonymizing);
  const review = useSettledReviewActions();
  const [isBulkLoading, setBulkLoading] = useState(false);

  const labelsOfDetections = useMemo(() => detectionLabels(run.detections), [run.detections]);
  const customLabelsList = useMemo(
    () => [...new Set([...labelsOfDetections, ...rules.labels])].sort(),
    [labelsOfDetections, rules.labels],
  );
  const settled = !run.isDetecting && run.stage === "complete";
  const bulk = (kind: BulkKind) => () => void review.bulkAction(kind, setBulkLoading);

  return (
    <div className="flex min-h-0 flex-1">
      <div className="relative flex min-h-0 min-w-0 flex-1 flex-col">
        {findBar}
        <ReviewHeaderBar
          filename={filename}
          charCount={charCount}
          running={run.isDetecting}
          canDetect={documentId !== null}
          onCancel={actions.cancel}
          onRedetect={actions.detect}
          onCopy={actions.copy}
          onNew={actions.startNew}
        />
        <ReviewToolbar
          detections={run.detections}
          confidenceThreshold={run.confidenceThreshold}
          enabledTypes={run.enabledTypes}
          customLabels={labelsOfDetections}
          disabledLabels={run.disabledLabels}
          viewMode={run.viewMode}
          isDetecting={run.isDetecting}
          stage={run.stage}
          durationMs={run.durationMs}
          isBulkLoading={isBulkLoading}
          onSetThreshold={run.setConfidenceThreshold}
          onTogglePiiType={run.togglePiiType}
          onToggleAllTypes={run.setAllTypesEnabled}
          onToggleLabel={run.toggleLabel}
          onToggleViewMode={() => run.setViewMode(run.viewMode === "original" ? "anonymized" : "original")}
          onConfirmAll={bulk("confirmAll")}
          onConfirmHighConfidence={bulk("confirmHighConfidence")}
          onConfirmAboveThreshold={bulk("confirmAboveThreshold")}
          onResetAll={bulk("resetAll")}
        />
        {run.isDetecting && <StageBanner />}
        <DetectionWarningsBanner />
        {settled && redetectPending(run.detectedInputs, rules, { detectionLanguage, detectionDepth }) && (
          <div role="status" className="flex items-center gap-2 border-b border-blue-200 bg-blue-50 px-4 py-2 text-sm text-blue-900 dark:border-blue-800 dark:bg-blue-950 dark:text-blue-100">
            <RefreshCw className="h-4 w-4 shrink-0" aria-hidden />
            <span className="flex-1">{t("review.redetectPending")}</span>
            <Button variant="outline" size="sm" onClick={actions.detect}>
              {t("review.redetectNow")}
            </Button>
          </div>
        )}
        {settled && run.detections.length > 0 && (
          <AnonymizeBar
            detections={run.detections}
            enabledTypes={run.enabledTypes}
            confidenceThreshold={run.confidenceThreshold}
            disabledLabels={run.disabledLabels}
            isAnonymizing={isAnonymizing}
            onAnonymize={actions.anonymize}
          />
        )}
        {run.stage === "error" && run.error && (
          <div role="alert" className="flex items-center gap-2 border-b border-destructive/40 bg-destructive/10 px-4 py-2 text-sm text-destructive">
            <AlertTriangle className="h-4 w-4 shrink-0" aria-hidden />
            <span>{run.error}</span>
          </div>
        )}
        <DocumentWarningsBanner />
        <div className="min-h-0 flex-1 overflow-y-auto">
          <AnnotatedText
            text={text}
            detections={run.detections}
            viewMode={run.viewMode}
            enabledTypes={run.enabledTypes}
            confidenceThreshold={run.confidenceThreshold}
            disabledLabels={run.disabledLabels}
            selectedDetectionId={selectedDetectionId}
            customLabels={customLabelsList}
            onDetectionClick={onSelect}
            onTextSelection={(start, end, selected, anchorX, anchorY) =>
              run.setPendingSelection({ start, end, text: selected, anchorX, anchorY })
            }
            onConfirm={(d) => void review.confirmDetection(d)}
            onReject={(d) => void review.rejectDetection(d)}
            onReclassify={(d, type, label) => void review.reclassifyDetection(d, type, label)}
            searchMatches={find.matches}
            searchCurrentIndex={find.currentIndex}
            searchEnabled={find.active}
          />
          <ManualMarkPopover
            selection={run.pendingSelection}
            customLabels={customLabelsList}
            onMark={(start, end, selected, type, label) => void review.addManualDetection(start, end, selected, type, label)}
            onDismiss={() => run.setPendingSelection(null)}
          />
        </div>
      </div>
      {settled && (
        <aside className="w-80 shrink-0 overflow-hidden border-l">
          <ReviewSidebar
            detections={run.detections}
            activeDetectionId={selectedDetectionId}
            confidenceThreshold={run.confidenceThreshold}
            enabledTypes={run.enabledTypes}
            disabledLabels={run.disabledLabels}
            isDetectionComplete={settled}
            onScrollTo={onSelect}
            onConfirm={(d) => void review.confirmDetection(d)}
            onReject={(d) => void review.rejectDetection(d)}
            onConfirmCluster={(occurrences) => void review.setClusterStatus(occurrences, "confirmed")}
            onRejectCluster={(occurrences) => void review.setClusterStatus(occurrences, "rejected")}
            onPromote={(d) => void review.confirmDetection(d)}
          />
        </aside>
      )}
    </div>
  );
}

// A provisional detection of a run in flight has an id the backend does not know yet: a review
// decision on it would fail, so it is held back until the run's stored list replaces it.
function useSettledReviewActions() {
  const actions = useReviewActions();
  return useMemo(() => {
    const settledOnly =
      <A extends unknown[]>(act: (detection: Detection, ...rest: A) => Promise<void>) =>
      (detection: Detection, ...rest: A) =>
        isProvisionalDetection(detection) ? Promise.resolve() : act(detection, ...rest);
    return {
      ...actions,
      confirmDetection: settledOnly(actions.confirmDetection),
      rejectDetection: settledOnly(actions.rejectDetection),
      reclassifyDetection: settledOnly(actions.reclassifyDetection),
      setClusterStatus: (occurrences: readonly Detection[], status: "confirmed" | "rejected") =>
        actions.setClusterStatus(occurrences.filter((d) => !isProvisionalDetection(d)), status),
    };
  }, [actions]);
}
