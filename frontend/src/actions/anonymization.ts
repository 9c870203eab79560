// Anonymising uses the review's threshold and switched-off labels, and changes the project's mapping.
import { api } from "@/lib/api/client";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import { useProjectStore } from "@/stores/project";
import { refreshProject } from "./project";

/** "superseded": the person left the document before the answer came; nothing was shown. */
export type AnonymizeOutcome = "ok" | "error" | "superseded";

export async function anonymize(documentId: string, enabledTypes?: string[]): Promise<AnonymizeOutcome> {
  const store = useAnonymizationStore.getState();
  const ticket = store._begin();
  const { confidenceThreshold, disabledLabels } = useDetectionStore.getState();
  const stillAsked = () => store._holds(ticket) && useDocumentStore.getState().id === documentId;
  try {
    const result = await api.anonymization.anonymize(documentId, enabledTypes, confidenceThreshold, disabledLabels);
    // The backend has stored the mapping whether or not the answer is still wanted here.
    void refreshProject(result.project_id);
    if (!stillAsked()) return "superseded";
    store._setResult(ticket, result);
    if (useProjectStore.getState().currentProject?.id === result.project_id) useProjectStore.getState().setHasActiveMapping(true);
    return "ok";
  } catch (error) {
    if (!stillAsked()) return "superseded";
    store._setFailed(ticket, error instanceof Error && error.message ? error.message : "error");
    return "error";
  }
}
