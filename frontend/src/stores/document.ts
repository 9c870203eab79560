// The loaded document. Every load first resets what belonged to the previous document:
// detections, anonymisation and the round trip.
import { create } from "zustand";
import { toast } from "sonner";
import i18n from "@/i18n";
import { api, ApiError } from "@/lib/api/client";
import type { DocumentRecord, DocumentWarning } from "@/lib/api/types";
import { useAnonymizationStore } from "./anonymization";
import { useDetectionStore } from "./detection";
import { useProjectStore } from "./project";
import { useSettingsStore } from "./settings";
import { useUIStore } from "./ui";

export type DocumentLoadStatus = "empty" | "loading" | "loaded" | "error";

interface DocumentFields {
  id: string | null;
  text: string | null;
  filename: string | null;
  mimeType: string | null;
  charCount: number;
  pageCount: number | null;
  warnings: DocumentWarning[];
  extractionMethod: string | null;
  status: DocumentLoadStatus;
  error: string | null;
}

interface DocumentState extends DocumentFields {
  pasteText: (text: string, filename?: string) => Promise<void>;
  loadSample: (lang: string) => Promise<void>;
  uploadFile: (file: File) => Promise<void>;
  loadDocument: (id: string) => Promise<void>;
  clearDocument: () => void;
}

const initialFields: DocumentFields = {
  id: null,
  text: null,
  filename: null,
  mimeType: null,
  charCount: 0,
  pageCount: null,
  warnings: [],
  extractionMethod: null,
  status: "empty",
  error: null,
};

/** A known backend error code in the user's language, else the error's own text, else the fallback. */
export function documentErrorText(error: unknown, fallbackKey: string): string {
  if (error instanceof ApiError && error.code && i18n.exists(`apiErrors.${error.code}`)) {
    return i18n.t(`apiErrors.${error.code}`);
  }
  if (error instanceof Error && error.message) return error.message;
  return i18n.t(fallbackKey);
}

function recordFields(record: DocumentRecord): Partial<DocumentFields> {
  return {
    id: record.id,
    text: record.text,
    filename: record.filename,
    mimeType: record.mime_type,
    charCount: record.char_count,
    pageCount: record.page_count ?? null,
    warnings: record.warnings ?? [],
    extractionMethod: record.extraction_method ?? null,
  };
}

function resetCurrentDocumentState(): void {
  useDetectionStore.getState().clearDetections();
  useAnonymizationStore.getState().clearAnonymization();
  useUIStore.getState().hideRoundTripGuide();
  useUIStore.getState().resetRoundTrip();
}

function currentProjectId(): string | undefined {
  return useProjectStore.getState().currentProject?.id;
}

export const useDocumentStore = create<DocumentState>()((set) => {
  async function loadNew(request: () => Promise<DocumentRecord>, fallbackKey: string): Promise<boolean> {
    set({ status: "loading", error: null });
    resetCurrentDocumentState();
    try {
      set({ ...recordFields(await request()), status: "loaded" });
      return true;
    } catch (error) {
      set({ status: "error", error: documentErrorText(error, fallbackKey) });
      return false;
    }
  }

  return {
    ...initialFields,

    pasteText: async (text, filename) => {
      const loaded = await loadNew(
        () => api.documents.paste(text, filename, currentProjectId()),
        "apiErrors.pasteFailed",
      );
      if (loaded && !useSettingsStore.getState().roundTripGuideCompleted) useUIStore.getState().showRoundTripGuide();
    },

    loadSample: async (lang) => {
      await loadNew(() => api.documents.sample(lang, currentProjectId()), "apiErrors.sampleFailed");
    },

    uploadFile: async (file) => {
      await loadNew(() => api.documents.upload(file, currentProjectId()), "apiErrors.uploadFailed");
    },

    loadDocument: async (id) => {
      set({ status: "loading", error: null });
      resetCurrentDocumentState();
      try {
        const record = await api.documents.get(id);
        set({ ...recordFields(record), status: "loaded" });
        if (record.status === "detected" || record.status === "anonymized") await loadStoredDetections(record);
        if (record.status === "anonymized") void announceAnonymized(id);
      } catch (error) {
        set({ status: "error", error: documentErrorText(error, "apiErrors.loadFailed") });
      }
    },

    clearDocument: () => {
      useUIStore.getState().hideRoundTripGuide();
      useUIStore.getState().resetRoundTrip();
      set(initialFields);
    },
  };
});

async function loadStoredDetections(record: DocumentRecord): Promise<void> {
  const detections = await api.detection.getDetections(record.id);
  const store = useDetectionStore.getState();
  if (detections.length > 0) {
    store._replaceDetections(detections);
    store._setComplete(detections.length, 0);
  }
  if (record.detection_inputs) store.setDetectedInputs(record.detection_inputs);
}

// Started without waiting: the user may have moved on when it ends, and the notice still shows.
async function announceAnonymized(id: string): Promise<void> {
  const outcome = await useAnonymizationStore.getState().loadAnonymized(id);
  if (outcome === "stale") toast.info(i18n.t("anonymize.staleReanonymize"));
  if (outcome === "unavailable") toast.info(i18n.t("anonymize.mappingUnavailable"));
}
