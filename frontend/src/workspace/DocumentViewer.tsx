// The workspace of the loaded document: the plain text before any run, the review from a run's
// first stage on, and the anonymised result.
import { AlertTriangle, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { anonymize } from "@/actions/anonymization";
import { clearLoadedDocument } from "@/actions/document";
import { AnonymizeBar } from "@/anonymize/AnonymizeBar";
import { AnonymizedResult } from "@/anonymize/AnonymizedResult";
import { MappingPanel } from "@/anonymize/MappingPanel";
import { Button } from "@/components/ui/button";
import { DetectionWarningsBanner } from "@/detection/DetectionWarningsBanner";
import { abortDetection, confirmLeaveRunningDetection } from "@/detection/run";
import { StageBanner } from "@/detection/StageBanner";
import { useDetectionStream } from "@/detection/useDetectionStream";
import i18n from "@/i18n";
import type { Detection } from "@/lib/api/types";
import { copyText } from "@/lib/shell";
import { AnnotatedText } from "@/review/AnnotatedText";
import { findMatches, SearchBar } from "@/review/FindBar";
import { ManualMarkPopover } from "@/review/ManualMarkPopover";
import { ReviewSidebar } from "@/review/ReviewSidebar";
import { ReviewToolbar } from "@/review/ReviewToolbar";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import { useProjectStore } from "@/stores/project";
import { useSettingsStore } from "@/stores/settings";
import { DocumentWarningsBanner } from "./DocumentWarningsBanner";
import { PlainHeaderBar, ReviewHeaderBar } from "./DocumentHeaderBar";
import { redetectPending } from "./redetect";
import { useReviewBindings } from "./useReviewBindings";
import { useRuleData } from "./useRuleData";

const COMPLETION_SCROLL_DELAY_MS = 100;

interface FindState {
  open: boolean;
  query: string;
  settledQuery: string;
  matchCase: boolean;
  wholeWord: boolean;
  index: number;
}

const CLOSED_FIND: FindState = { open: false, query: "", settledQuery: "", matchCase: false, wholeWord: false, index: 0 };

/** The distinct custom labels of the loaded OTHER detections, sorted. */
export function detectionLabels(detections: Detection[]): string[] {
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

export default function DocumentViewer() {
  const { t } = useTranslation();
  const document = useDocumentStore();
  const detection = useDetectionStore();
  const { detectionLanguage, detectionDepth } = useSettingsStore();
  const anonymizedText = useAnonymizationStore((s) => s.anonymizedText);
  const anonymization = useAnonymizationStore();
  const { startDetection, cancelDetection } = useDetectionStream();
  const review = useReviewBindings(document.id);
  const rules = useRuleData(document.id);

  const [selectedDetectionId, setSelectedDetectionId] = useState<string | null>(null);
  const [isBulkLoading] = useState(false);
  const [find, setFind] = useState<FindState>(CLOSED_FIND);

  const anonymized = anonymizedText !== null;
  const reviewing = detection.stage !== "idle" && !anonymized;
  const labelsOfDetections = useMemo(() => detectionLabels(detection.detections), [detection.detections]);
  const customLabelsList = useMemo(
    () => [...new Set([...labelsOfDetections, ...rules.labels])].sort(),
    [labelsOfDetections, rules.labels],
  );
  const matches = useMemo(
    () => (find.open && document.text ? findMatches(document.text, find.settledQuery, find.matchCase, find.wholeWord) : []),
    [find.open, find.settledQuery, find.matchCase, find.wholeWord, document.text],
  );

  useCompletionScroll(detection.stage);
  useLeaveDocument(document.id);
  useEffect(() => {
    if (anonymized) setFind(CLOSED_FIND);
  }, [anonymized]);

  const detect = useCallback(() => {
    if (document.id) void startDetection(document.id);
  }, [document.id, startDetection]);
  const copy = useCallback(() => {
    if (document.text === null) return;
    copyText(document.text).then(
      () => toast.success(i18n.t("toast.copied")),
      () => toast.error(i18n.t("toast.copyFailed")),
    );
  }, [document.text]);
  const startNew = useCallback(async () => {
    if (await confirmLeaveRunningDetection(i18n.t("detection.leaveRunningConfirm"))) clearLoadedDocument();
  }, []);
  const runAnonymize = useCallback(async () => {
    if (!document.id) return;
    const outcome = await anonymize(document.id, useDetectionStore.getState().enabledTypes);
    if (outcome === "ok") useProjectStore.getState().setHasActiveMapping(true);
    else toast.error(i18n.t("anonymize.failed"));
  }, [document.id]);

  if (document.text === null) return null;

  const findBar = find.open && !anonymized && (
    <div className="absolute right-4 top-2 z-10">
      <SearchBar
        query={find.query}
        onQueryChange={(query) => setFind((f) => ({ ...f, query, settledQuery: query, index: 0 }))}
        caseSensitive={find.matchCase}
        onToggleCase={() => setFind((f) => ({ ...f, matchCase: !f.matchCase, index: 0 }))}
        wholeWord={find.wholeWord}
        onToggleWholeWord={() => setFind((f) => ({ ...f, wholeWord: !f.wholeWord, index: 0 }))}
        matchCount={matches.length}
        currentIndex={find.index}
        onNext={() => setFind((f) => ({ ...f, index: matches.length ? (f.index + 1) % matches.length : 0 }))}
        onPrev={() => setFind((f) => ({ ...f, index: matches.length ? (f.index - 1 + matches.length) % matches.length : 0 }))}
        onClose={() => setFind(CLOSED_FIND)}
      />
    </div>
  );

  if (anonymized && document.id) {
    return (
      <div className="flex min-h-0 flex-1">
        <AnonymizedResult
          anonymizedText={anonymizedText}
          documentId={document.id}
          filename={document.filename}
          mimeType={document.mimeType}
          stats={anonymization.stats}
          onBackToReview={anonymization.clearAnonymization}
          onClear={() => void startNew()}
        />
        <aside className="w-80 shrink-0 overflow-y-auto border-l">
          <MappingPanel mapping={anonymization.mapping} stats={anonymization.stats} />
        </aside>
      </div>
    );
  }

  if (!reviewing) {
    return (
      <div className="relative flex min-h-0 flex-1 flex-col">
        {findBar}
        <PlainHeaderBar
          filename={document.filename}
          charCount={document.charCount}
          pageCount={document.pageCount}
          starting={detection.isDetecting}
          canDetect={document.id !== null}
          onDetect={detect}
          onCopy={copy}
          onNew={() => void startNew()}
        />
        {detection.isDetecting && <StageBanner />}
        <DetectionWarningsBanner />
        <DocumentWarningsBanner />
        <div className="min-h-0 flex-1 overflow-y-auto">
          <div
            data-find-container="plain"
            className="mx-auto max-w-[48rem] whitespace-pre-wrap break-words p-6 font-mono text-sm"
          >
            {document.text}
          </div>
        </div>
      </div>
    );
  }

  const complete = detection.stage === "complete";
  const settled = !detection.isDetecting;
  const showHint = settled && complete && redetectPending(detection.detectedInputs, rules, { detectionLanguage, detectionDepth });

  return (
    <div className="flex min-h-0 flex-1">
      <div className="relative flex min-h-0 min-w-0 flex-1 flex-col">
        {findBar}
        <ReviewHeaderBar
          filename={document.filename}
          charCount={document.charCount}
          running={detection.isDetecting}
          canDetect={document.id !== null}
          onCancel={cancelDetection}
          onRedetect={detect}
          onCopy={copy}
          onNew={() => void startNew()}
        />
        <ReviewToolbar
          detections={detection.detections}
          confidenceThreshold={detection.confidenceThreshold}
          enabledTypes={detection.enabledTypes}
          customLabels={labelsOfDetections}
          disabledLabels={detection.disabledLabels}
          viewMode={detection.viewMode}
          isDetecting={detection.isDetecting}
          stage={detection.stage}
          durationMs={detection.durationMs}
          isBulkLoading={isBulkLoading}
          onSetThreshold={detection.setConfidenceThreshold}
          onTogglePiiType={detection.togglePiiType}
          onToggleAllTypes={detection.setAllTypesEnabled}
          onToggleLabel={detection.toggleLabel}
          onToggleViewMode={() => detection.setViewMode(detection.viewMode === "original" ? "anonymized" : "original")}
          onConfirmAll={() => undefined}
          onConfirmHighConfidence={() => undefined}
          onConfirmAboveThreshold={() => undefined}
          onResetAll={() => undefined}
        />
        {detection.isDetecting && <StageBanner />}
        <DetectionWarningsBanner />
        {showHint && (
          <div role="status" className="flex items-center gap-2 border-b border-blue-200 bg-blue-50 px-4 py-2 text-sm text-blue-900 dark:border-blue-800 dark:bg-blue-950 dark:text-blue-100">
            <RefreshCw className="h-4 w-4 shrink-0" aria-hidden />
            <span className="flex-1">{t("review.redetectPending")}</span>
            <Button variant="outline" size="sm" onClick={detect}>
              {t("review.redetectNow")}
            </Button>
          </div>
        )}
        {settled && complete && detection.detections.length > 0 && (
          <AnonymizeBar
            detections={detection.detections}
            enabledTypes={detection.enabledTypes}
            confidenceThreshold={detection.confidenceThreshold}
            disabledLabels={detection.disabledLabels}
            isAnonymizing={anonymization.isAnonymizing}
            onAnonymize={() => void runAnonymize()}
          />
        )}
        {detection.stage === "error" && detection.error && (
          <div role="alert" className="flex items-center gap-2 border-b border-destructive/40 bg-destructive/10 px-4 py-2 text-sm text-destructive">
            <AlertTriangle className="h-4 w-4 shrink-0" aria-hidden />
            <span>{detection.error}</span>
          </div>
        )}
        <DocumentWarningsBanner />
        <div className="min-h-0 flex-1 overflow-y-auto">
          <AnnotatedText
            text={document.text}
            detections={detection.detections}
            viewMode={detection.viewMode}
            enabledTypes={detection.enabledTypes}
            confidenceThreshold={detection.confidenceThreshold}
            disabledLabels={detection.disabledLabels}
            selectedDetectionId={selectedDetectionId}
            customLabels={customLabelsList}
            onDetectionClick={(d) => setSelectedDetectionId(d.id)}
            onTextSelection={(start, end, text, anchorX, anchorY) =>
              detection.setPendingSelection({ start, end, text, anchorX, anchorY })
            }
            onConfirm={(d) => void review.confirm(d)}
            onReject={(d) => void review.reject(d)}
            onReclassify={(d, type, label) => void review.reclassify(d, type, label)}
            searchMatches={matches}
            searchCurrentIndex={find.index}
            searchEnabled={find.open}
          />
          <ManualMarkPopover
            selection={detection.pendingSelection}
            customLabels={customLabelsList}
            onMark={(start, end, text, type, label) => void review.addManual(start, end, text, type, label)}
            onDismiss={() => detection.setPendingSelection(null)}
          />
        </div>
      </div>
      {complete && settled && (
        <aside className="w-80 shrink-0 overflow-y-auto border-l">
          <ReviewSidebar
            detections={detection.detections}
            activeDetectionId={selectedDetectionId}
            confidenceThreshold={detection.confidenceThreshold}
            enabledTypes={detection.enabledTypes}
            disabledLabels={detection.disabledLabels}
            isDetectionComplete={complete}
            onScrollTo={(d) => setSelectedDetectionId(d.id)}
            onConfirm={(d) => void review.confirm(d)}
            onReject={(d) => void review.reject(d)}
            onConfirmCluster={(occurrences) => void review.setClusterStatus(occurrences, "confirmed")}
            onRejectCluster={(occurrences) => void review.setClusterStatus(occurrences, "rejected")}
            onPromote={(d) => void review.confirm(d)}
          />
        </aside>
      )}
    </div>
  );
}

/** When a run completes, its first highlight is brought into view. */
function useCompletionScroll(stage: string): void {
  useEffect(() => {
    if (stage !== "complete") return;
    const timer = setTimeout(() => {
      window.document.querySelector(".quelda-highlight")?.scrollIntoView({ behavior: "smooth", block: "center" });
    }, COMPLETION_SCROLL_DELAY_MS);
    return () => clearTimeout(timer);
  }, [stage]);
}

/** A run of a document that is no longer loaded stops, silently, when the workspace moves on. */
function useLeaveDocument(documentId: string | null): void {
  useEffect(() => {
    if (!documentId) return;
    return () => {
      if (useDocumentStore.getState().id !== documentId) abortDetection(documentId);
    };
  }, [documentId]);
}
