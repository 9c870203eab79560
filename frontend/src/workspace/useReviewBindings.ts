// The review's actions bound to the loaded document. A provisional detection of a run in flight
// has an id the backend does not know yet, so nothing is asked of the backend for it.
import { useMemo } from "react";
import { toast } from "sonner";
import { isProvisionalDetection } from "@/detection/run";
import i18n from "@/i18n";
import { api } from "@/lib/api/client";
import type { Detection, DetectionPatch, PiiType } from "@/lib/api/types";
import { useDetectionStore } from "@/stores/detection";

export interface ReviewBindings {
  confirm: (detection: Detection) => Promise<void>;
  reject: (detection: Detection) => Promise<void>;
  reclassify: (detection: Detection, type: PiiType, customLabel?: string) => Promise<void>;
  addManual: (start: number, end: number, text: string, type: PiiType, customLabel?: string) => Promise<void>;
  setClusterStatus: (occurrences: Detection[], status: "confirmed" | "rejected") => Promise<void>;
}

export function useReviewBindings(documentId: string | null): ReviewBindings {
  return useMemo(() => {
    const store = () => useDetectionStore.getState();
    const patch = async (detection: Detection, change: DetectionPatch, failureKey: string) => {
      if (!documentId || isProvisionalDetection(detection)) return;
      try {
        store()._updateDetection(detection.id, await api.detection.update(documentId, detection.id, change));
      } catch {
        toast.error(i18n.t(failureKey));
      }
    };
    return {
      confirm: (detection) => patch(detection, { status: "confirmed" }, "toast.confirmFailed"),
      reject: (detection) => patch(detection, { status: "rejected" }, "toast.rejectFailed"),
      reclassify: (detection, type, customLabel) =>
        patch(detection, customLabel ? { pii_type: type, custom_label: customLabel } : { pii_type: type }, "toast.reclassifyFailed"),
      addManual: async (start, end, text, type, customLabel) => {
        if (!documentId) return;
        try {
          const request = { start, end, text, pii_type: type, ...(customLabel ? { custom_label: customLabel } : {}) };
          store()._addDetection(await api.detection.create(documentId, request));
        } catch {
          toast.error(i18n.t("toast.manualDetectionFailed"));
        }
      },
      setClusterStatus: async (occurrences, status) => {
        const failureKey = status === "confirmed" ? "toast.confirmFailed" : "toast.rejectFailed";
        await Promise.all(occurrences.map((detection) => patch(detection, { status }, failureKey)));
      },
    };
  }, [documentId]);
}
