// A document's way in: paste, sample, file or a stored document. Every load first resets what
// belonged to the previous document: detections, anonymisation and the round trip.
import { toast } from "sonner";
import i18n from "@/i18n";
import { api } from "@/lib/api/client";
import { failureText } from "@/lib/api/failureText";
import type { DocumentRecord } from "@/lib/api/types";
import { yieldToPage } from "@/lib/frames";
import { prepareSidebar } from "@/review/sidebarAhead";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import { useProjectStore } from "@/stores/project";
import { useSettingsStore } from "@/stores/settings";
import { useUIStore } from "@/stores/ui";
import { clearDetections, reviewWritesSettled } from "./detection";
import { abortDetection, isDetectionRunning } from "./detectionRun";

function resetCurrentDocumentState(): void {
  clearDetections();
  useAnonymizationStore.getState().clearAnonymization();
  useUIStore.getState().hideRoundTripGuide();
  useUIStore.getState().resetRoundTrip();
}

function currentProjectId(): string | undefined {
  return useProjectStore.getState().currentProject?.id;
}

// Each load, and each clearing, starts a new one: the answers of a load are applied only while no
// later one has started, so a slow paste never lands over the document opened after it.
let latestLoad = 0;

function startLoad(): () => boolean {
  const load = ++latestLoad;
  return () => load === latestLoad;
}

async function loadNew(request: () => Promise<DocumentRecord>, fallbackKey: string): Promise<boolean> {
  const store = useDocumentStore.getState();
  // A run must not go on writing into the review of the document that is being replaced.
  abortDetection();
  const current = startLoad();
  store._setLoading();
  resetCurrentDocumentState();
  try {
    const record = await request();
    if (!current()) return false;
    store._setLoaded(record);
    return true;
  } catch (error) {
    if (current()) store._setError(failureText(error, fallbackKey));
    return false;
  }
}

export async function pasteText(text: string, filename?: string): Promise<void> {
  const loaded = await loadNew(() => api.documents.paste(text, filename, currentProjectId()), "apiErrors.pasteFailed");
  if (loaded && !useSettingsStore.getState().roundTripGuideCompleted) useUIStore.getState().showRoundTripGuide();
}

export async function loadSample(lang: string): Promise<void> {
  await loadNew(() => api.documents.sample(lang, currentProjectId()), "apiErrors.sampleFailed");
}

export async function uploadFile(file: File): Promise<void> {
  await loadNew(() => api.documents.upload(file, currentProjectId()), "apiErrors.uploadFailed");
}

export async function loadDocument(id: string): Promise<void> {
  const store = useDocumentStore.getState();
  // Opening the document whose run is in flight keeps the run and what it has found so far.
  if (store.id === id && store.status === "loaded" && isDetectionRunning(id)) return;
  abortDetection();
  const current = startLoad();
  store._setLoading();
  resetCurrentDocumentState();
  try {
    const record = await api.documents.get(id);
    if (!current()) return;
    store._setLoaded(record);
    if (record.status === "detected" || record.status === "anonymized") await loadStoredDetections(record, current);
    if (current() && record.status === "anonymized") void announceAnonymized(id);
  } catch (error) {
    if (current()) store._setError(failureText(error, "apiErrors.loadFailed"));
  }
}

/** Leaves a load that takes too long: its answer, when it comes, is dropped; a typed draft stays. */
export function cancelLoad(): void {
  startLoad();
  useDocumentStore.getState()._setEmpty();
}

export function clearDocument(): void {
  startLoad();
  useUIStore.getState().hideRoundTripGuide();
  useUIStore.getState().resetRoundTrip();
  useDocumentStore.getState()._reset();
}

/** The document, its detections and its anonymisation all go. */
export function clearLoadedDocument(): void {
  clearDocument();
  clearDetections();
  useAnonymizationStore.getState().clearAnonymization();
}

async function loadStoredDetections(record: DocumentRecord, current: () => boolean): Promise<void> {
  // A run started meanwhile (Detect PII is offered while the list is read) owns the list now.
  const generation = useDetectionStore.getState().listGeneration;
  const wanted = () => current() && useDetectionStore.getState().listGeneration === generation;
  // A decision made before the document was left may still be on its way: the list is read after it.
  await reviewWritesSettled(record.id);
  if (!wanted()) return;
  const detections = await api.detection.getDetections(record.id);
  if (!wanted()) return;
  const store = useDetectionStore.getState();
  if (detections.length > 0) {
    // The sidebar that appears with the list finds it grouped, a slice per task.
    const { confidenceThreshold, enabledTypes, disabledLabels } = store;
    await prepareSidebar(detections, { confidenceThreshold, enabledTypes, disabledLabels }, yieldToPage);
    if (!wanted()) return;
    store._replaceDetections(detections);
    store._setComplete(detections.length, 0);
  }
  if (record.detection_inputs) store.setDetectedInputs(record.detection_inputs);
}

// Started without waiting: when the person has moved on by the time it ends, it shows nothing,
// neither the result nor a notice about a document that is no longer open.
async function announceAnonymized(id: string): Promise<void> {
  const outcome = await useAnonymizationStore.getState().loadAnonymized(id);
  if (outcome === "stale") toast.info(i18n.t("anonymize.staleReanonymize"));
  if (outcome === "unavailable") toast.info(i18n.t("anonymize.mappingUnavailable"));
}
