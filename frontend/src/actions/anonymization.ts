// Anonymising uses the review's threshold and switched-off labels.
import { api } from "@/lib/api/client";
import { useDetectionStore } from "@/stores/detection";
import { useAnonymizationStore } from "@/stores/anonymization";

export type AnonymizeOutcome = "ok" | "error";

export async function anonymize(documentId: string, enabledTypes?: string[]): Promise<AnonymizeOutcome> {
  const store = useAnonymizationStore.getState();
  store._setAnonymizing();
  const { confidenceThreshold, disabledLabels } = useDetectionStore.getState();
  try {
    store._setResult(await api.anonymization.anonymize(documentId, enabledTypes, confidenceThreshold, disabledLabels));
    return "ok";
  } catch (error) {
    store._setFailed(error instanceof Error && error.message ? error.message : "error");
    return "error";
  }
}
