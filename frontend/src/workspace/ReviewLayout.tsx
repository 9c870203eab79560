// The review of a run: highlights while the run streams, then the sidebar, the anonymize bar and
// the hint to re-detect when the settings or rules changed since.
import { AlertTriangle, Loader2, RefreshCw } from "lucide-react";
import { memo, useCallback, useMemo, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useShallow } from "zustand/react/shallow";
import { AnonymizeBar } from "@/anonymize/AnonymizeBar";
import { Button } from "@/components/ui/button";
import { DetectionWarningsBanner } from "@/detection/DetectionWarningsBanner";
import { retryStoredList } from "@/detection/run";
import { StageBanner } from "@/detection/StageBanner";
import type { Detection } from "@/lib/api/types";
import { ListFigure } from "@/lib/detectionChanges";
import { AnnotatedText } from "@/review/AnnotatedText";
import { ManualMarkPopover } from "@/review/ManualMarkPopover";
import { touchesProvisional, useReviewActions, type BulkKind, type ReviewActions } from "@/review/reviewActions";
import { ReviewSidebar } from "@/review/ReviewSidebar";
import { ReviewToolbar } from "@/review/ReviewToolbar";
import { useAfterPaint } from "@/review/useAfterPaint";
import type { FindState } from "@/review/useFind";
import { useAnonymizationStore } from "@/stores/anonymization";
import { isProvisionalDetection, useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import { useSettingsStore } from "@/stores/settings";
import type { DocumentActions } from "./documentActions";
import { DocumentWarningsBanner } from "./DocumentWarningsBanner";
import { ReviewHeaderBar } from "./DocumentHeaderBar";
import { redetectPending } from "./redetect";
import type { RuleData } from "./useRuleData";

function customLabelOf(detection: Detection): string | undefined {
  if (detection.pii_type !== "OTHER" || !detection.metadata_json) return undefined;
  try {
    const label = (JSON.parse(detection.metadata_json) as { custom_label?: unknown }).custom_label;
    if (typeof label === "string" && label !== "") return label;
  } catch {
    // Metadata that is not JSON carries no label.
  }
  return undefined;
}

type LabelCounts = ReadonlyMap<string, number>;

function countLabels(counts: Map<string, number>, detections: readonly Detection[], sign: 1 | -1): Map<string, number> {
  for (const detection of detections) {
    const label = customLabelOf(detection);
    if (label === undefined) continue;
    const count = (counts.get(label) ?? 0) + sign;
    if (count === 0) counts.delete(label);
    else counts.set(label, count);
  }
  return counts;
}

function sortedLabels(counts: LabelCounts): string[] {
  return [...counts.keys()].sort();
}

/** The distinct custom labels of the loaded OTHER detections, sorted. */
export function detectionLabels(detections: readonly Detection[]): string[] {
  return sortedLabels(countLabels(new Map(), detections, 1));
}

// A decision on anything but an OTHER detection leaves the labels, and their counts, as they were.
const labelCounts = new ListFigure<LabelCounts>(
  (list) => countLabels(new Map(), list, 1),
  (counts, removed, added) =>
    removed.some((d) => d.pii_type === "OTHER") || added.some((d) => d.pii_type === "OTHER")
      ? countLabels(countLabels(new Map(counts), removed, -1), added, 1)
      : counts,
);

// One cache for every consumer of the labels: the same array comes back while the labels stay the
// same, so the views given it keep their memo.
let lastLabels: { counts: LabelCounts; labels: string[] } = { counts: new Map(), labels: [] };

/** `detectionLabels` of the store's list, following each decision instead of reading the list again. */
export function detectionLabelsOf(detections: readonly Detection[]): string[] {
  const counts = labelCounts.of(detections);
  if (counts !== lastLabels.counts) {
    const fresh = sortedLabels(counts);
    const same = fresh.length === lastLabels.labels.length && fresh.every((label, index) => label === lastLabels.labels[index]);
    lastLabels = { counts, labels: same ? lastLabels.labels : fresh };
  }
  return lastLabels.labels;
}

function useDetectionLabels(): string[] {
  return detectionLabelsOf(useDetectionStore((s) => s.detections));
}

function useCustomLabels(ruleLabels: readonly string[]): string[] {
  const labelsOfDetections = useDetectionLabels();
  return useMemo(() => [...new Set([...labelsOfDetections, ...ruleLabels])].sort(), [labelsOfDetections, ruleLabels]);
}

interface ReviewLayoutProps {
  text: string;
  find: FindState;
  findBar: ReactNode;
  actions: DocumentActions;
  rules: RuleData;
  selectedDetectionId: string | null;
  /** A change brings the selected detection into view again. */
  selectedStep: number;
  onSelect: (detection: Detection) => void;
}

/**
 * The layout reads only what decides its shape; each part below subscribes to the fields it shows
 * and is memoised, so a find step re-renders the text alone and a decision re-renders the parts
 * whose figures change, not the whole review.
 */
export function ReviewLayout({ text, find, findBar, actions, rules, selectedDetectionId, selectedStep, onSelect }: ReviewLayoutProps) {
  const isDetecting = useDetectionStore((s) => s.isDetecting);
  const stage = useDetectionStore((s) => s.stage);
  const hasDetections = useDetectionStore((s) => s.detections.length > 0);
  const provisional = useDetectionStore((s) => s.provisional);
  const review = useSettledReviewActions();
  const settled = !isDetecting && stage === "complete";
  // The sidebar's rows and counts are the stored list's: they wait for that list, and then for the
  // frame that shows the list in the text, so that the two never hold one frame together.
  const sidebarWanted = settled && !provisional;
  const sidebarShown = useAfterPaint(sidebarWanted, false) && sidebarWanted;

  return (
    <div className="flex min-h-0 flex-1">
      <div className="flex min-h-0 min-w-0 flex-1 flex-col">
        <HeaderSlot actions={actions} />
        <ToolbarSlot review={review} />
        {isDetecting && <StageBanner />}
        {/* The bar comes first, under the toolbar: the notices can come after it has been shown
            (the run's recorded inputs are read after completion, the rules on the tab's return, a
            warning is dismissed), and one above it would push the Anonymize button away from
            where a person is aiming. */}
        {settled && hasDetections && <AnonymizeBarSlot onAnonymize={actions.anonymize} />}
        <DetectionWarningsBanner />
        {settled && <RedetectHint rules={rules} onDetect={actions.detect} />}
        <RunError />
        <StoredListError />
        <DocumentWarningsBanner />
        {/* The find bar stands above the text, under the header's and the toolbar's actions. */}
        <div className="relative flex min-h-0 flex-1 flex-col">
          {findBar}
          <div className="min-h-0 flex-1 overflow-y-auto">
            <TextSlot
              text={text}
              searchMatches={find.matches}
              searchCurrentIndex={find.currentIndex}
              searchStep={find.step}
              searchEnabled={find.active}
              ruleLabels={rules.labels}
              selectedDetectionId={selectedDetectionId}
              selectedStep={selectedStep}
              onSelect={onSelect}
              review={review}
            />
          </div>
        </div>
      </div>
      {/* Its column stands from the run's start, so the text keeps its place and width: a column
          that came at completion had the frame showing the completed run lay out all the text
          drawn anew. The anonymize bar's button, shown at completion, is never moved sideways by it. */}
      {(isDetecting || settled) && (
        <aside className="w-80 shrink-0 overflow-hidden border-l" aria-busy={!sidebarShown || undefined}>
          {sidebarShown ? <SidebarSlot selectedDetectionId={selectedDetectionId} onSelect={onSelect} review={review} /> : <SidebarPending />}
        </aside>
      )}
    </div>
  );
}

/** The column while the run streams: the list is the stored one and comes once it is saved. */
function SidebarPending() {
  const { t } = useTranslation();
  return <p className="p-4 text-sm text-muted-foreground">{t("review.sidebarFollows")}</p>;
}

const HeaderSlot = memo(function HeaderSlot({ actions }: { actions: DocumentActions }) {
  const documentId = useDocumentStore((s) => s.id);
  const filename = useDocumentStore((s) => s.filename);
  const charCount = useDocumentStore((s) => s.charCount);
  const running = useDetectionStore((s) => s.isDetecting);
  return (
    <ReviewHeaderBar
      filename={filename}
      charCount={charCount}
      running={running}
      canDetect={documentId !== null}
      onCancel={actions.cancel}
      onRedetect={actions.detect}
      onCopy={actions.copy}
      onNew={actions.startNew}
    />
  );
});

type DetectionState = ReturnType<typeof useDetectionStore.getState>;

/** The detections and the filters in force: what the counts, the text and the sidebar show. */
const filtered = (s: DetectionState) => ({
  detections: s.detections,
  confidenceThreshold: s.confidenceThreshold,
  enabledTypes: s.enabledTypes,
  disabledLabels: s.disabledLabels,
});

const ToolbarSlot = memo(function ToolbarSlot({ review }: { review: ReviewActions }) {
  const run = useDetectionStore(
    useShallow((s) => ({ ...filtered(s), viewMode: s.viewMode, isDetecting: s.isDetecting, stage: s.stage, durationMs: s.durationMs, provisional: s.provisional })),
  );
  const labels = useDetectionLabels();
  const [isBulkLoading, setBulkLoading] = useState(false);
  const handlers = useMemo(() => {
    const store = useDetectionStore.getState();
    const bulk = (kind: BulkKind) => () => void review.bulkAction(kind, setBulkLoading);
    return {
      onSetThreshold: store.setConfidenceThreshold,
      onTogglePiiType: store.togglePiiType,
      onToggleAllTypes: store.setAllTypesEnabled,
      onToggleLabel: store.toggleLabel,
      onToggleViewMode: () => {
        const { viewMode, setViewMode } = useDetectionStore.getState();
        setViewMode(viewMode === "original" ? "anonymized" : "original");
      },
      onConfirmAll: bulk("confirmAll"),
      onConfirmHighConfidence: bulk("confirmHighConfidence"),
      onConfirmAboveThreshold: bulk("confirmAboveThreshold"),
      onResetAll: bulk("resetAll"),
    };
  }, [review]);
  return <ReviewToolbar {...run} customLabels={labels} isBulkLoading={isBulkLoading} {...handlers} />;
});

const RedetectHint = memo(function RedetectHint({ rules, onDetect }: { rules: RuleData; onDetect: () => void }) {
  const { t } = useTranslation();
  const detectedInputs = useDetectionStore((s) => s.detectedInputs);
  const detectionLanguage = useSettingsStore((s) => s.detectionLanguage);
  const detectionDepth = useSettingsStore((s) => s.detectionDepth);
  if (!redetectPending(detectedInputs, rules, { detectionLanguage, detectionDepth })) return null;
  return (
    <div role="status" className="flex items-center gap-2 border-b border-blue-200 bg-blue-50 px-4 py-2 text-sm text-blue-900 dark:border-blue-800 dark:bg-blue-950 dark:text-blue-100">
      <RefreshCw className="h-4 w-4 shrink-0" aria-hidden />
      <span className="flex-1">{t("review.redetectPending")}</span>
      <Button variant="outline" size="sm" onClick={onDetect}>
        {t("review.redetectNow")}
      </Button>
    </div>
  );
});

const AnonymizeBarSlot = memo(function AnonymizeBarSlot({ onAnonymize }: { onAnonymize: () => void }) {
  const run = useDetectionStore(useShallow(filtered));
  const isAnonymizing = useAnonymizationStore((s) => s.isAnonymizing);
  return <AnonymizeBar {...run} isAnonymizing={isAnonymizing} onAnonymize={onAnonymize} />;
});

function RunError() {
  const failed = useDetectionStore((s) => s.stage === "error");
  const error = useDetectionStore((s) => s.error);
  if (!failed || !error) return null;
  return (
    <div role="alert" className="flex items-center gap-2 border-b border-destructive/40 bg-destructive/10 px-4 py-2 text-sm text-destructive">
      <AlertTriangle className="h-4 w-4 shrink-0" aria-hidden />
      <span>{error}</span>
    </div>
  );
}

/** The run completed, but its stored list, which the decisions wait for, could not be read. */
function StoredListError() {
  const { t } = useTranslation();
  const failed = useDetectionStore((s) => s.storedListFailed);
  const [reading, setReading] = useState(false);
  if (!failed) return null;
  const retry = () => {
    setReading(true);
    void retryStoredList().finally(() => setReading(false));
  };
  return (
    <div role="alert" className="flex items-center gap-2 border-b border-destructive/40 bg-destructive/10 px-4 py-2 text-sm text-destructive">
      <AlertTriangle className="h-4 w-4 shrink-0" aria-hidden />
      <span className="flex-1">{t("review.storedListFailed")}</span>
      <Button variant="outline" size="sm" disabled={reading} onClick={retry}>
        {reading ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden /> : <RefreshCw className="h-4 w-4" aria-hidden />}
        {t("review.storedListRetry")}
      </Button>
    </div>
  );
}

interface TextSlotProps {
  text: string;
  searchMatches: FindState["matches"];
  searchCurrentIndex: number;
  searchStep: number;
  searchEnabled: boolean;
  ruleLabels: readonly string[];
  selectedDetectionId: string | null;
  selectedStep: number;
  onSelect: (detection: Detection) => void;
  review: ReviewActions;
}

const TextSlot = memo(function TextSlot({ ruleLabels, onSelect, review, ...props }: TextSlotProps) {
  const run = useDetectionStore(useShallow((s) => ({ ...filtered(s), viewMode: s.viewMode })));
  const customLabels = useCustomLabels(ruleLabels);
  const handlers = useMemo(
    () => ({
      onTextSelection: (start: number, end: number, text: string, anchorX: number, anchorY: number) =>
        useDetectionStore.getState().setPendingSelection({ start, end, text, anchorX, anchorY }),
      onConfirm: (d: Detection) => void review.confirmDetection(d),
      onReject: (d: Detection) => void review.rejectDetection(d),
      onReclassify: (d: Detection, type: string, label?: string) => void review.reclassifyDetection(d, type, label),
    }),
    [review],
  );
  return (
    <>
      <AnnotatedText {...props} {...run} {...handlers} customLabels={customLabels} onDetectionClick={onSelect} />
      <ManualMarkSlot customLabels={customLabels} review={review} />
    </>
  );
});

const ManualMarkSlot = memo(function ManualMarkSlot({ customLabels, review }: { customLabels: readonly string[]; review: ReviewActions }) {
  const { t } = useTranslation();
  const selection = useDetectionStore((s) => s.pendingSelection);
  // A mark over a streamed highlight would change a record the backend has not stored yet.
  const waiting = useDetectionStore((s) => s.provisional && s.pendingSelection !== null && touchesProvisional(s.detections, s.pendingSelection.start, s.pendingSelection.end));
  const onMark = useCallback(
    (start: number, end: number, selected: string, type: string, label?: string) => void review.markSelection(start, end, selected, type, label),
    [review],
  );
  const onDismiss = useCallback(() => useDetectionStore.getState().setPendingSelection(null), []);
  return (
    <ManualMarkPopover
      selection={selection}
      customLabels={customLabels}
      waitingHint={waiting ? t("review.provisionalHint") : undefined}
      onMark={onMark}
      onDismiss={onDismiss}
    />
  );
});

interface SidebarSlotProps {
  selectedDetectionId: string | null;
  onSelect: (detection: Detection) => void;
  review: ReviewActions;
}

const SidebarSlot = memo(function SidebarSlot({ selectedDetectionId, onSelect, review }: SidebarSlotProps) {
  const run = useDetectionStore(useShallow(filtered));
  const handlers = useMemo(
    () => ({
      onConfirm: (d: Detection) => void review.confirmDetection(d),
      onReject: (d: Detection) => void review.rejectDetection(d),
      onConfirmCluster: (occurrences: readonly Detection[]) => void review.setClusterStatus(occurrences, "confirmed"),
      onRejectCluster: (occurrences: readonly Detection[]) => void review.setClusterStatus(occurrences, "rejected"),
      onPromote: (d: Detection) => void review.confirmDetection(d),
    }),
    [review],
  );
  return (
    <ReviewSidebar
      {...run}
      {...handlers}
      activeDetectionId={selectedDetectionId}
      isDetectionComplete
      onScrollTo={onSelect}
    />
  );
});

// A provisional detection of a run in flight has an id the backend does not know yet: a review
// decision on it would fail, so it is held back until the run's stored list replaces it.
function useSettledReviewActions(): ReviewActions {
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
