// The backend's advisory that the context left in a document could still point to a person. One
// advisory at a time, for one document; a dismissal lasts for the life of the page.
import { create } from "zustand";
import { api } from "@/lib/api/client";
import type { Detection, ResidualRiskAdvisory } from "@/lib/api/types";
import { ListFigure } from "@/lib/detectionChanges";

export const RISK_SIGNATURE_TYPES: ReadonlySet<string> = new Set(["DATE", "ADDRESS", "LOCATION", "ORGANIZATION"]);

/** Changes exactly when a detection of a risk type appears, goes, or changes status. */
export function riskSignature(detections: readonly Detection[]): string {
  const parts: string[] = [];
  for (const detection of detections) {
    if (RISK_SIGNATURE_TYPES.has(detection.pii_type)) parts.push(`${detection.id}:${detection.status}`);
  }
  return parts.join("|");
}

let generation = 0;
let walked = { signature: "", generation };

// A decision changes the key only when it touches a risk type; a list that came anew is walked and
// keeps the key when its signature is the one walked last.
const riskKey = new ListFigure<number>(
  (list) => {
    const signature = riskSignature(list);
    if (signature !== walked.signature) walked = { signature, generation: ++generation };
    return walked.generation;
  },
  (key, removed, added) => (riskSignature(removed) === riskSignature(added) ? key : ++generation),
);

/** A number that changes whenever `riskSignature` of the store's list would, without walking it on every decision. */
export function riskKeyOf(detections: readonly Detection[]): number {
  return riskKey.of(detections);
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
