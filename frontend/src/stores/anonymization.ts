// The anonymised text of the loaded document, its mapping and statistics. Anonymising reads the
// review filters as well, so it lives in @/actions/anonymization.
import { create } from "zustand";
import { api, ApiError } from "@/lib/api/client";
import type { AnonymizationResult, AnonymizationStats, EntityCluster, MappingEntry } from "@/lib/api/types";

/** "superseded": the person moved on before the answer came; it was dropped. */
export type LoadAnonymizedOutcome = "ok" | "stale" | "unavailable" | "superseded";

interface AnonymizationFields {
  anonymizedText: string | null;
  mapping: MappingEntry[];
  entityClusters: EntityCluster[];
  stats: AnonymizationStats | null;
  projectId: string | null;
  isAnonymizing: boolean;
  error: string | null;
}

interface AnonymizationState extends AnonymizationFields {
  /** Starts a request; its answer may be applied only while `_holds` the ticket given here. */
  _begin: () => number;
  _holds: (ticket: number) => boolean;
  _setResult: (ticket: number, result: AnonymizationResult) => void;
  _setFailed: (ticket: number, message: string) => void;
  /** Leaves the running request: its answer, when it comes, is dropped. */
  cancelAnonymizing: () => void;
  loadAnonymized: (documentId: string) => Promise<LoadAnonymizedOutcome>;
  clearAnonymization: () => void;
}

const initialFields: AnonymizationFields = {
  anonymizedText: null,
  mapping: [],
  entityClusters: [],
  stats: null,
  projectId: null,
  isAnonymizing: false,
  error: null,
};

function resultFields(result: AnonymizationResult): Partial<AnonymizationFields> {
  return {
    anonymizedText: result.anonymized_text,
    mapping: result.mapping,
    entityClusters: result.clusters,
    stats: result.stats,
    projectId: result.project_id,
    isAnonymizing: false,
  };
}

// Every document change clears this store, and every new request starts here: both move the
// ticket on, so an answer that comes after either belongs to a state the screen no longer shows.
let latestTicket = 0;

export const useAnonymizationStore = create<AnonymizationState>()((set, get) => ({
  ...initialFields,

  _begin: () => {
    set({ isAnonymizing: true, error: null });
    return ++latestTicket;
  },
  _holds: (ticket) => ticket === latestTicket,
  _setResult: (ticket, result) => {
    if (get()._holds(ticket)) set(resultFields(result));
  },
  _setFailed: (ticket, message) => {
    if (get()._holds(ticket)) set({ isAnonymizing: false, error: message });
  },

  loadAnonymized: async (documentId) => {
    const ticket = get()._begin();
    try {
      const result = await api.anonymization.getAnonymized(documentId);
      if (!get()._holds(ticket)) return "superseded";
      get()._setResult(ticket, result);
      return "ok";
    } catch (error) {
      if (!get()._holds(ticket)) return "superseded";
      set({ isAnonymizing: false });
      return error instanceof ApiError && error.code === "ANONYMIZATION_STALE" ? "stale" : "unavailable";
    }
  },

  cancelAnonymizing: () => {
    latestTicket += 1;
    set({ isAnonymizing: false });
  },

  clearAnonymization: () => {
    latestTicket += 1;
    set(initialFields);
  },
}));
