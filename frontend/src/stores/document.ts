// The loaded document. Loading, opening and clearing it touch other stores as well, so they live
// in @/actions/document; this store only holds the fields.
import { create } from "zustand";
import type { DocumentRecord, DocumentWarning } from "@/lib/api/types";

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
  /** Text typed or pasted into the paste box and not yet loaded; it outlives the box itself. */
  draft: string;
  setDraft: (text: string) => void;
  _setLoading: () => void;
  _setLoaded: (record: DocumentRecord) => void;
  _setError: (message: string) => void;
  _reset: () => void;
  /** Back to the intake, keeping the draft. */
  _setEmpty: () => void;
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

export const useDocumentStore = create<DocumentState>()((set) => ({
  ...initialFields,
  draft: "",
  setDraft: (text) => set({ draft: text }),
  _setLoading: () => set({ status: "loading", error: null }),
  // Once a document is in, the draft has served (or was set aside for another document).
  _setLoaded: (record) => set({ ...recordFields(record), status: "loaded", draft: "" }),
  _setError: (message) => set({ status: "error", error: message }),
  // Dismissing an error or starting anew leaves what the person typed.
  _reset: () => set(initialFields),
  _setEmpty: () => set({ status: "empty", error: null }),
}));
