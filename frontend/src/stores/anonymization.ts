// The anonymised text of the loaded document, its mapping and statistics. Anonymising reads the
// review filters as well, so it lives in @/actions/anonymization.
import { create } from "zustand";
import { api, ApiError } from "@/lib/api/client";
import type { AnonymizationResult, AnonymizationStats, EntityCluster, MappingEntry } from "@/lib/api/types";

export type LoadAnonymizedOutcome = "ok" | "stale" | "unavailable";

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
  _setAnonymizing: () => void;
  _setResult: (result: AnonymizationResult) => void;
  _setFailed: (message: string) => void;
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

export const useAnonymizationStore = create<AnonymizationState>()((set) => ({
  ...initialFields,

  _setAnonymizing: () => set({ isAnonymizing: true, error: null }),
  _setResult: (result) => set(resultFields(result)),
  _setFailed: (message) => set({ isAnonymizing: false, error: message }),

  loadAnonymized: async (documentId) => {
    set({ isAnonymizing: true, error: null });
    try {
      set(resultFields(await api.anonymization.getAnonymized(documentId)));
      return "ok";
    } catch (error) {
      set({ isAnonymizing: false });
      return error instanceof ApiError && error.code === "ANONYMIZATION_STALE" ? "stale" : "unavailable";
    }
  },

  clearAnonymization: () => set(initialFields),
}));
