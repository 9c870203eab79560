// The workspace of the loaded document: the plain text before any run, the review from a run's
// first stage on, and the anonymised result.
import { useCallback, useEffect, useLayoutEffect, useMemo, useState } from "react";
import { toast } from "sonner";
import { anonymize } from "@/actions/anonymization";
import { abortDetection } from "@/actions/detectionRun";
import { clearLoadedDocument } from "@/actions/document";
import { AnonymizedResult } from "@/anonymize/AnonymizedResult";
import { MappingPanel } from "@/anonymize/MappingPanel";
import { confirmLeaveRunningDetection } from "@/detection/run";
import { useDetectionStream } from "@/detection/useDetectionStream";
import i18n from "@/i18n";
import type { Detection } from "@/lib/api/types";
import { copyToClipboard } from "@/lib/clipboard";
import { SearchBar } from "@/review/FindBar";
import { useFind, type FindState } from "@/review/useFind";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import type { DocumentActions } from "./documentActions";
import { PlainLayout } from "./PlainLayout";
import { ReviewLayout } from "./ReviewLayout";
import { useRuleData } from "./useRuleData";

const COMPLETION_SCROLL_DELAY_MS = 100;

export default function DocumentViewer() {
  const documentId = useDocumentStore((s) => s.id);
  const text = useDocumentStore((s) => s.text);
  const stage = useDetectionStore((s) => s.stage);
  const viewMode = useDetectionStore((s) => s.viewMode);
  const anonymizedText = useAnonymizationStore((s) => s.anonymizedText);
  const anonymized = anonymizedText !== null;
  const reviewing = stage !== "idle" && !anonymized;

  const rules = useRuleData(documentId);
  const find = useFind({ text, documentId, isAnonymized: anonymized, isPreview: reviewing && viewMode === "anonymized" });
  // Each choice of a detection counts: choosing the selected one again brings it into view again.
  const [selected, setSelected] = useState<{ id: string | null; step: number }>({ id: null, step: 0 });
  useEffect(() => setSelected((last) => ({ id: null, step: last.step })), [documentId]);
  const selectDetection = useCallback((detection: Detection) => setSelected((last) => ({ id: detection.id, step: last.step + 1 })), []);
  useCompletionScroll(stage);
  useLeaveDocument(documentId);
  const actions = useDocumentActions(documentId, text);

  if (text === null) return null;

  const findBar = find.open && <FindBarSlot find={find} />;
  const result = anonymized && documentId ? <ResultLayout documentId={documentId} text={anonymizedText} onNew={actions.startNew} /> : null;
  if (stage === "idle" || (anonymized && !documentId)) return result ?? <PlainLayout text={text} find={find} findBar={findBar} actions={actions} />;
  // The review stays mounted, hidden, under the result: tearing down a review of thousands of
  // highlights would hold the page for most of a second, and going back to it is instant.
  return (
    <>
      {result}
      <div className={result ? "hidden" : "contents"}>
        <ReviewLayout
          text={text}
          find={find}
          findBar={result ? null : findBar}
          actions={actions}
          rules={rules}
          selectedDetectionId={selected.id}
          selectedStep={selected.step}
          onSelect={selectDetection}
        />
      </div>
    </>
  );
}

// The bar stands in a row of its own above the text: floating over it, it covered the right end of
// the first lines, which no scrolling could bring out from under it.
function FindBarSlot({ find }: { find: FindState }) {
  return (
    <div className="flex shrink-0 justify-end px-4 pt-2">
      <SearchBar
        query={find.query}
        settledQuery={find.settledQuery}
        focusRequest={find.focusRequest}
        onQueryChange={find.setQuery}
        caseSensitive={find.caseSensitive}
        onToggleCase={find.toggleCase}
        wholeWord={find.wholeWord}
        onToggleWholeWord={find.toggleWholeWord}
        matchCount={find.matches.length}
        currentIndex={find.currentIndex}
        onNext={find.next}
        onPrev={find.previous}
        onClose={find.close}
        disabledReason={find.disabledReason}
      />
    </div>
  );
}

function ResultLayout({ documentId, text, onNew }: { documentId: string; text: string; onNew: () => void }) {
  const filename = useDocumentStore((s) => s.filename);
  const mimeType = useDocumentStore((s) => s.mimeType);
  const mapping = useAnonymizationStore((s) => s.mapping);
  const stats = useAnonymizationStore((s) => s.stats);
  const backToReview = useAnonymizationStore((s) => s.clearAnonymization);
  return (
    <div className="flex min-h-0 flex-1">
      <AnonymizedResult
        anonymizedText={text}
        documentId={documentId}
        filename={filename}
        mimeType={mimeType}
        stats={stats}
        onBackToReview={backToReview}
        onClear={onNew}
      />
      <aside className="w-80 shrink-0 overflow-y-auto border-l">
        <MappingPanel mapping={mapping} stats={stats} />
      </aside>
    </div>
  );
}

function useDocumentActions(documentId: string | null, text: string | null): DocumentActions {
  const { startDetection, cancelDetection } = useDetectionStream();
  const detect = useCallback(() => {
    if (documentId) void startDetection(documentId);
  }, [documentId, startDetection]);
  const copy = useCallback(() => {
    if (text !== null) void copyToClipboard(text);
  }, [text]);
  const startNew = useCallback(() => {
    void confirmLeaveRunningDetection(i18n.t("detection.leaveRunningConfirm")).then((leave) => leave && clearLoadedDocument());
  }, []);
  const runAnonymize = useCallback(() => {
    if (!documentId) return;
    void anonymize(documentId, useDetectionStore.getState().enabledTypes).then((outcome) => {
      if (outcome === "error") toast.error(i18n.t("anonymize.failed"));
    });
  }, [documentId]);
  return useMemo(
    () => ({ detect, cancel: cancelDetection, copy, startNew, anonymize: runAnonymize }),
    [detect, cancelDetection, copy, startNew, runAnonymize],
  );
}

/**
 * When a run completes, its first highlight is brought into view, unless the view was scrolled
 * since: a person who scrolled as the run ended keeps the place they scrolled to.
 */
export function useCompletionScroll(stage: string): void {
  // Taken as the completed run is committed, before anyone can scroll the view it shows.
  useLayoutEffect(() => {
    if (stage !== "complete") return;
    const scroller = document.querySelector(".quelda-highlight")?.closest<HTMLElement>(".overflow-y-auto") ?? null;
    const topAtCompletion = scroller?.scrollTop ?? 0;
    const timer = setTimeout(() => {
      if (scroller && Math.abs(scroller.scrollTop - topAtCompletion) > 1) return;
      document.querySelector(".quelda-highlight")?.scrollIntoView({ behavior: "smooth", block: "center" });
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
