// The review decisions on one document: confirm, reject, reclassify, mark by hand, bulk and
// per-entity changes. They span the detection and document stores, so they live above them. Every
// answer is dropped when the person has meanwhile moved to another document.
import { useMemo } from "react";
import { toast } from "sonner";
import i18n from "@/i18n";
import { afterPaint } from "@/lib/frames";
import { trackReviewWrite } from "@/actions/detection";
import { api } from "@/lib/api/client";
import type { BulkUpdateRequest, Detection, DetectionStatus } from "@/lib/api/types";
import { isProvisionalDetection, useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import { highlightLabel, refreshHighlightClasses } from "./highlightClasses";

const t = (key: string, options?: Record<string, unknown>) => i18n.t(key, options);

function stillLoaded(documentId: string): boolean {
  return useDocumentStore.getState().id === documentId;
}

/**
 * Whether an answer to a request sent now may still be applied when it comes: its document is
 * still loaded and shows the same list (no new run or document has taken its place).
 */
function answerLands(documentId: string): () => boolean {
  const generation = useDetectionStore.getState().listGeneration;
  return () => stillLoaded(documentId) && useDetectionStore.getState().listGeneration === generation;
}

const detections = () => useDetectionStore.getState();

/**
 * A decision's success toast comes in the frame after the one that shows the decision: mounting
 * the toast (its list, its measured height, its entrance) in that frame held the new status back.
 */
function announce(key: string, options?: Record<string, unknown>): void {
  afterPaint(() => toast.success(t(key, options)));
}

async function setStatus(documentId: string, detection: Detection, status: "confirmed" | "rejected"): Promise<void> {
  if (detection.status === status) return;
  const confirming = status === "confirmed";
  const lands = answerLands(documentId);
  try {
    const updated = await trackReviewWrite(documentId, api.detection.update(documentId, detection.id, { status }));
    if (!lands()) return;
    detections()._updateDetection(detection.id, { status: updated.status });
    announce(confirming ? "toast.detectionConfirmed" : "toast.detectionRejected");
  } catch {
    toast.error(t(confirming ? "toast.confirmFailed" : "toast.rejectFailed"));
  }
}

export function confirmDetection(documentId: string, detection: Detection): Promise<void> {
  return setStatus(documentId, detection, "confirmed");
}

export function rejectDetection(documentId: string, detection: Detection): Promise<void> {
  return setStatus(documentId, detection, "rejected");
}

/** The store changes only once the backend has answered: the answer says what the type now is. */
export async function reclassifyDetection(documentId: string, detection: Detection, type: string, label?: string): Promise<void> {
  const lands = answerLands(documentId);
  try {
    const updated = await trackReviewWrite(
      documentId,
      api.detection.update(documentId, detection.id, {
        pii_type: type,
        ...(label !== undefined && { custom_label: label }),
      }),
    );
    if (!lands()) return;
    detections()._updateDetection(detection.id, {
      pii_type: updated.pii_type,
      status: updated.status,
      metadata_json: updated.metadata_json,
      cluster_id: updated.cluster_id,
    });
    refreshHighlightClasses();
    announce("toast.reclassifySuccess");
  } catch {
    toast.error(t("toast.reclassifyFailed"));
  }
}

/**
 * The marked selection is done with: its card closes and the page's selection goes, which the
 * redrawn text would otherwise leave over other words. A selection made meanwhile stays.
 */
function selectionMarked(start: number, end: number): void {
  const pending = detections().pendingSelection;
  if (pending && (pending.start !== start || pending.end !== end)) return;
  detections().setPendingSelection(null);
  globalThis.getSelection?.()?.removeAllRanges();
}

/**
 * Adds a span marked by hand; highlights wholly inside it are rejected, as the new mark takes
 * their place (left as they were, each would stay behind it in the text and be listed twice).
 * True when the mark was stored; on failure the popover stays open for another try.
 */
export async function addManualDetection(
  documentId: string,
  start: number,
  end: number,
  text: string,
  type: string,
  label?: string,
  covered: readonly Detection[] = [],
): Promise<boolean> {
  const lands = answerLands(documentId);
  let created: Detection;
  try {
    created = await trackReviewWrite(
      documentId,
      api.detection.create(documentId, {
        start,
        end,
        text,
        pii_type: type,
        ...(label !== undefined && { custom_label: label }),
      }),
    );
  } catch {
    toast.error(t("toast.manualDetectionFailed"));
    return false;
  }
  if (!lands()) return false;
  detections()._addDetection(created);
  selectionMarked(start, end);
  refreshHighlightClasses();
  const results = await Promise.allSettled(covered.map((d) => trackReviewWrite(documentId, api.detection.update(documentId, d.id, { status: "rejected" }))));
  if (!lands()) return true;
  results.forEach((result, index) => {
    if (result.status === "fulfilled") detections()._updateDetection(covered[index]!.id, { status: result.value.status });
  });
  if (results.some((result) => result.status === "rejected")) {
    toast.error(t("toast.rejectFailed"));
    await reloadDetections(documentId);
  } else {
    announce("toast.manualDetectionAdded");
  }
  return true;
}

/** The span of a detection without the blanks at its ends, as a selection reports it. */
function trimmedSpan(detection: Detection): { start: number; end: number } {
  const { text } = detection;
  return { start: detection.start + (text.length - text.trimStart().length), end: detection.end - (text.length - text.trimEnd().length) };
}

/**
 * The detection that already holds a selected span on screen: of those containing the whole span,
 * the one that starts first, as it is the one that keeps shared characters in the text.
 */
export function detectionHolding(list: readonly Detection[], start: number, end: number): Detection | null {
  let holder: Detection | null = null;
  for (const detection of list) {
    if (detection.start > start || detection.end < end) continue;
    if (!holder || detection.start < holder.start) holder = detection;
  }
  return holder;
}

export type MarkTarget =
  /** The selection is a highlight: it takes the chosen type, or is confirmed when it has it. */
  | { kind: "change"; detection: Detection }
  /** A new detection of the selected span; `covered` are the highlights wholly inside it. */
  | { kind: "add"; covered: Detection[] };

function sameKind(detection: Detection, type: string, label: string | undefined): boolean {
  return detection.pii_type === type && highlightLabel(detection) === label;
}

/**
 * What marking a selected span by hand does. A highlight is changed only when the selection is
 * that highlight, or lies inside a live one of the chosen type already (a second one there would
 * be a hidden duplicate); any other selection is added as it was selected.
 */
export function markTarget(list: readonly Detection[], start: number, end: number, type: string, label?: string): MarkTarget {
  const exact = list.filter((d) => {
    const span = trimmedSpan(d);
    return span.start === start && span.end === end;
  });
  const chosen = exact.find((d) => d.status !== "rejected") ?? exact[0];
  if (chosen) return { kind: "change", detection: chosen };
  // A rejected highlight is no duplicate of a mark inside it: bringing it back would mark more
  // than was selected, and undo the person's own rejection.
  const holder = detectionHolding(
    list.filter((d) => d.status !== "rejected"),
    start,
    end,
  );
  if (holder && sameKind(holder, type, label)) return { kind: "change", detection: holder };
  return { kind: "add", covered: list.filter((d) => d.start >= start && d.end <= end && d.status !== "rejected") };
}

/** Whether the span touches a streamed detection the backend has not stored yet. */
export function touchesProvisional(list: readonly Detection[], start: number, end: number): boolean {
  return list.some((d) => isProvisionalDetection(d) && d.start < end && d.end > start);
}

/**
 * Marking a selected span by hand (see `markTarget`). Changing a highlight may take two requests,
 * a new type and then the confirmation: each answer is shown as it comes, and after a failure the
 * backend's list is read, so the screen ends as the backend is and the message names the step
 * that failed. True when the decision was stored; on failure the popover stays open for another try.
 */
export async function markSelection(
  documentId: string,
  start: number,
  end: number,
  text: string,
  type: string,
  label?: string,
): Promise<boolean> {
  const list = detections().detections;
  // Streamed detections have no id the backend knows until the stored list replaces them.
  if (touchesProvisional(list, start, end)) return false;
  const target = markTarget(list, start, end, type, label);
  if (target.kind === "add") return addManualDetection(documentId, start, end, text, type, label, target.covered);
  const existing = target.detection;
  const reclassifying = !sameKind(existing, type, label);
  const show = (updated: Detection) =>
    detections()._updateDetection(existing.id, {
      pii_type: updated.pii_type,
      status: updated.status,
      metadata_json: updated.metadata_json,
      cluster_id: updated.cluster_id,
    });
  const lands = answerLands(documentId);
  let step: "reclassify" | "confirm" = "reclassify";
  try {
    let updated = existing;
    if (reclassifying) {
      updated = await trackReviewWrite(
        documentId,
        api.detection.update(documentId, existing.id, { pii_type: type, ...(label !== undefined && { custom_label: label }) }),
      );
      if (!lands()) return false;
      show(updated);
      refreshHighlightClasses();
    }
    step = "confirm";
    if (updated.status !== "confirmed") {
      updated = await trackReviewWrite(documentId, api.detection.update(documentId, existing.id, { status: "confirmed" }));
      if (!lands()) return false;
      show(updated);
    }
    selectionMarked(start, end);
    refreshHighlightClasses();
    announce(reclassifying ? "toast.reclassifySuccess" : "toast.detectionConfirmed");
    return true;
  } catch {
    toast.error(t(step === "reclassify" ? "toast.reclassifyFailed" : "toast.confirmFailed"));
    // A request whose answer was lost may still have been carried out.
    if (lands()) await reloadDetections(documentId);
    return false;
  }
}

function sameRecord(a: Detection, b: Detection): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]) as Set<keyof Detection>;
  for (const key of keys) if (a[key] !== b[key]) return false;
  return true;
}

/** The backend's list, keeping the current object of every unchanged record (so memoised views stay). */
export function mergeDetections(current: readonly Detection[], fresh: readonly Detection[]): Detection[] {
  const byId = new Map(current.map((detection) => [detection.id, detection]));
  return fresh.map((detection) => {
    const old = byId.get(detection.id);
    return old && sameRecord(old, detection) ? old : detection;
  });
}

/** Replaces the shown statuses by the backend's own; false when the list could not be read. */
export async function reloadDetections(documentId: string): Promise<boolean> {
  try {
    const fresh = await api.detection.getDetections(documentId);
    if (!stillLoaded(documentId) || detections().isDetecting) return false;
    detections()._replaceDetections(mergeDetections(detections().detections, fresh));
    refreshHighlightClasses();
    return true;
  } catch {
    return false;
  }
}

export type BulkKind = "confirmAll" | "confirmHighConfidence" | "confirmAboveThreshold" | "resetAll";

export const HIGH_CONFIDENCE = 0.7;

interface BulkPlan {
  request: BulkUpdateRequest;
  status: DetectionStatus;
  chosen: (detection: Detection) => boolean;
  successKey: string;
  failureKey: string;
}

function bulkPlan(kind: BulkKind, threshold: number): BulkPlan {
  const pending = (d: Detection) => d.status === "pending";
  switch (kind) {
    case "confirmAll":
      return { request: { action: "confirm_all" }, status: "confirmed", chosen: pending, successKey: "toast.bulkConfirmed", failureKey: "toast.confirmAllFailed" };
    case "confirmHighConfidence":
    case "confirmAboveThreshold": {
      const limit = kind === "confirmHighConfidence" ? HIGH_CONFIDENCE : threshold;
      return {
        request: { action: "confirm_high_confidence", confidence_threshold: limit },
        status: "confirmed",
        chosen: (d) => pending(d) && d.confidence >= limit,
        successKey: "toast.bulkConfirmed",
        failureKey: "toast.confirmHighConfidenceFailed",
      };
    }
    case "resetAll":
      return { request: { action: "reset_all" }, status: "pending", chosen: (d) => !pending(d), successKey: "toast.bulkReset", failureKey: "toast.resetAllFailed" };
  }
}

/**
 * One bulk decision over all detections of the document (filters play no part). The answer is
 * applied to the records it was asked about, taken when the request is sent, and only while their
 * list is shown: a new run or document drops it. A record decided otherwise meanwhile, or another
 * number of changes than the list would make, has the backend's own list read, so the screen
 * never claims a status the backend does not hold.
 */
export async function bulkAction(documentId: string, kind: BulkKind, setLoading: (on: boolean) => void): Promise<void> {
  const { confidenceThreshold, detections: sent } = detections();
  const plan = bulkPlan(kind, confidenceThreshold);
  const asked = new Map(sent.filter(plan.chosen).map((d) => [d.id, d.status]));
  const listShown = answerLands(documentId);
  setLoading(true);
  try {
    const result = await trackReviewWrite(documentId, api.detection.bulkUpdate(documentId, plan.request));
    if (!listShown()) return;
    const unchanged = detections().detections.filter((d) => asked.get(d.id) === d.status).map((d) => d.id);
    detections()._bulkUpdateStatus(unchanged, plan.status);
    announce(plan.successKey, { count: result.updated_count });
    if (result.updated_count !== asked.size || unchanged.length !== asked.size) await reloadDetections(documentId);
  } catch {
    if (listShown()) toast.error(t(plan.failureKey));
  } finally {
    setLoading(false);
  }
}

/**
 * Confirms or rejects every occurrence of one entity: shown at once, then one request each. The
 * backend anonymises from its own statuses, so an occurrence whose request failed must not stay
 * shown as decided: it goes back to its previous status and the backend's list is read again.
 */
export async function setClusterStatus(documentId: string, occurrences: readonly Detection[], status: "confirmed" | "rejected"): Promise<void> {
  const changing = occurrences.filter((occurrence) => occurrence.status !== status);
  if (changing.length === 0) return;
  const lands = answerLands(documentId);
  detections()._bulkUpdateStatus(changing.map((o) => o.id), status);
  const results = await Promise.allSettled(changing.map((o) => trackReviewWrite(documentId, api.detection.update(documentId, o.id, { status }))));
  const confirming = status === "confirmed";
  const failed = changing.filter((_, index) => results[index]!.status === "rejected");
  if (failed.length === 0) {
    announce(confirming ? "toast.detectionConfirmed" : "toast.detectionRejected");
    return;
  }
  toast.error(t(confirming ? "toast.confirmFailed" : "toast.rejectFailed"));
  if (!lands()) return;
  const shown = new Map(detections().detections.map((d) => [d.id, d.status]));
  for (const previous of ["pending", "confirmed", "rejected"] as const) {
    const back = failed.filter((o) => o.status === previous && shown.get(o.id) === status).map((o) => o.id);
    if (back.length > 0) detections()._bulkUpdateStatus(back, previous);
  }
  await reloadDetections(documentId);
}

export interface ReviewActions {
  confirmDetection: (detection: Detection) => Promise<void>;
  rejectDetection: (detection: Detection) => Promise<void>;
  reclassifyDetection: (detection: Detection, type: string, label?: string) => Promise<void>;
  addManualDetection: (start: number, end: number, text: string, type: string, label?: string) => Promise<boolean>;
  markSelection: (start: number, end: number, text: string, type: string, label?: string) => Promise<boolean>;
  setClusterStatus: (occurrences: readonly Detection[], status: "confirmed" | "rejected") => Promise<void>;
  bulkAction: (kind: BulkKind, setLoading: (on: boolean) => void) => Promise<void>;
}

const noDocument = async () => undefined;

/** The review actions bound to the loaded document; they do nothing while none is loaded. */
export function useReviewActions(): ReviewActions {
  const documentId = useDocumentStore((state) => state.id);
  return useMemo<ReviewActions>(() => {
    if (!documentId) {
      return {
        confirmDetection: noDocument,
        rejectDetection: noDocument,
        reclassifyDetection: noDocument,
        addManualDetection: async () => false,
        markSelection: async () => false,
        setClusterStatus: noDocument,
        bulkAction: noDocument,
      };
    }
    return {
      confirmDetection: (detection) => confirmDetection(documentId, detection),
      rejectDetection: (detection) => rejectDetection(documentId, detection),
      reclassifyDetection: (detection, type, label) => reclassifyDetection(documentId, detection, type, label),
      addManualDetection: (start, end, text, type, label) => addManualDetection(documentId, start, end, text, type, label),
      markSelection: (start, end, text, type, label) => markSelection(documentId, start, end, text, type, label),
      setClusterStatus: (occurrences, status) => setClusterStatus(documentId, occurrences, status),
      bulkAction: (kind, setLoading) => bulkAction(documentId, kind, setLoading),
    };
  }, [documentId]);
}
