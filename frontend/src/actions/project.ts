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

function dropProject(id: string): void {
  if (useProjectStore.getState()._dropProject(id)) clearLoadedDocument();
}

/** A refusal of the backend reaches the caller. */
export async function deleteProject(id: string): Promise<void> {
  await api.projects.delete(id);
  dropProject(id);
}

/**
 * A project the backend no longer knows (deleted elsewhere, or by another window) leaves the list,
 * which is read again: a list that held one gone project may hold more.
 */
export async function forgetProject(id: string): Promise<void> {
  dropProject(id);
  await useProjectStore.getState().loadProjects();
}

// The read started last for a project is the one whose answer counts: an older answer that comes
// later would put back a mapping state the backend no longer has.
const latestRead = new Map<string, number>();
let reads = 0;

/**
 * Reads the project's record again after its mapping or documents changed, so that every screen
 * reading it agrees with the backend. A failure keeps the record as it was.
 */
export async function refreshProject(id: string): Promise<void> {
  const read = ++reads;
  latestRead.set(id, read);
  try {
    const project = await api.projects.get(id);
    if (latestRead.get(id) === read) useProjectStore.getState()._refreshProject(project);
  } catch {
    // The record stays until the next load.
  }
}

/** A refusal of the backend reaches the caller; a failed refresh of the project afterwards does not. */
export async function removeDocument(id: string): Promise<void> {
  await api.documents.delete(id);
  useProjectStore.getState()._dropDocument(id);
  const current = useProjectStore.getState().currentProject;
  if (current) await refreshProject(current.id);
  if (useDocumentStore.getState().id === id) clearLoadedDocument();
}

/** Removes a document's original text but keeps its mapping; a refusal reaches the caller. */
export async function purgeDocument(id: string): Promise<void> {
  await api.documents.purge(id, false);
  const current = useProjectStore.getState().currentProject;
  if (current) await useProjectStore.getState().loadProjectDocuments(current.id);
  if (useDocumentStore.getState().id === id) clearLoadedDocument();
}
