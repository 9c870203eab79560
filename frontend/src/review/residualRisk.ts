// The backend's advisory that the context left in a document could still point to a person. One
// advisory at a time, for one document; a dismissal lasts for the life of the page.
import { create } from "zustand";
import { api } from "@/lib/api/client";
import type { Detection, ResidualRiskAdvisory } from "@/lib/api/types";

export const RISK_SIGNATURE_TYPES: ReadonlySet<string> = new Set(["DATE", "ADDRESS", "LOCATION", "ORGANIZATION"]);

/** Changes exactly when a detection of a risk type appears, goes, or changes status. */
export function riskSignature(detections: readonly Detection[]): string {
  const parts: string[] = [];
  for (const detection of detections) {
    if (RISK_SIGNATURE_TYPES.has(detection.pii_type)) parts.push(`${detection.id}:${detection.status}`);
  }
  return parts.join("|");
}

interface ResidualRiskState {
  advisory: ResidualRiskAdvisory | null;
  documentId: string | null;
  dismissed: ReadonlySet<string>;
  requestCount: number;
  latestRequest: number;
  load: (documentId: string) => Promise<void>;
  dismiss: (documentId: string) => void;
}

export const useResidualRiskStore = create<ResidualRiskState>()((set, get) => ({
  advisory: null,
  documentId: null,
  dismissed: new Set(),
  requestCount: 0,
  latestRequest: 0,

  load: async (documentId) => {
    const request = get().requestCount + 1;
    set({ requestCount: request, latestRequest: request });
    if (get().documentId !== documentId) set({ advisory: null, documentId });
    try {
      const advisory = await api.detection.getResidualRisk(documentId);
      if (get().documentId === documentId && get().latestRequest === request) set({ advisory });
    } catch {
      // The advisory is a hint: without it the banner stays as it was.
    }
  },

  dismiss: (documentId) => set({ dismissed: new Set([...get().dismissed, documentId]) }),
}));
