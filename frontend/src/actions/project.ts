// Project changes that also clear the loaded document.
import { api } from "@/lib/api/client";
import { useDocumentStore } from "@/stores/document";
import { useProjectStore } from "@/stores/project";
import { clearLoadedDocument } from "./document";

export async function switchProject(id: string): Promise<void> {
  const store = useProjectStore.getState();
  const project = store.projects.find((p) => p.id === id);
  if (!project) return;
  clearLoadedDocument();
  store._selectProject(project);
  await store.loadProjectDocuments(id);
}

/** A refusal of the backend reaches the caller. */
export async function deleteProject(id: string): Promise<void> {
  await api.projects.delete(id);
  if (useProjectStore.getState()._dropProject(id)) clearLoadedDocument();
}

/** A refusal of the backend reaches the caller; a failed refresh of the project afterwards does not. */
export async function removeDocument(id: string): Promise<void> {
  await api.documents.delete(id);
  const store = useProjectStore.getState();
  store._dropDocument(id);
  const current = useProjectStore.getState().currentProject;
  if (current) {
    try {
      store._refreshProject(await api.projects.get(current.id));
    } catch {
      // The locally corrected count stays until the next load.
    }
  }
  if (useDocumentStore.getState().id === id) clearLoadedDocument();
}

/** Removes a document's original text but keeps its mapping; a refusal reaches the caller. */
export async function purgeDocument(id: string): Promise<void> {
  await api.documents.purge(id, false);
  const current = useProjectStore.getState().currentProject;
  if (current) await useProjectStore.getState().loadProjectDocuments(current.id);
  if (useDocumentStore.getState().id === id) clearLoadedDocument();
}
