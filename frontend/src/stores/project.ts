// The projects, the current one and its documents.
import { create } from "zustand";
import { api } from "@/lib/api/client";
import type { DocumentListItem, Project } from "@/lib/api/types";
import { useAnonymizationStore } from "./anonymization";
import { useDetectionStore } from "./detection";
import { useDocumentStore } from "./document";

export const DEFAULT_PROJECT_ID = "default";

interface ProjectState {
  projects: Project[];
  currentProject: Project | null;
  hasActiveMapping: boolean;
  isLoading: boolean;
  projectDocuments: DocumentListItem[];
  isLoadingDocuments: boolean;
  loadProjects: () => Promise<void>;
  switchProject: (id: string) => Promise<void>;
  createProject: (name: string) => Promise<Project>;
  renameProject: (id: string, name: string) => Promise<void>;
  deleteProject: (id: string) => Promise<void>;
  setHasActiveMapping: (on: boolean) => void;
  loadProjectDocuments: (id: string) => Promise<void>;
  removeDocument: (id: string) => Promise<void>;
}

/** The built-in project is the fallback whenever the preferred one is gone. */
function fallbackProject(projects: Project[], preferredId?: string): Project | null {
  return (
    projects.find((p) => p.id === preferredId) ??
    projects.find((p) => p.id === DEFAULT_PROJECT_ID) ??
    projects[0] ??
    null
  );
}

function clearLoadedDocument(): void {
  useDocumentStore.getState().clearDocument();
  useDetectionStore.getState().clearDetections();
  useAnonymizationStore.getState().clearAnonymization();
}

function replaceProject(projects: Project[], project: Project): Project[] {
  return projects.map((p) => (p.id === project.id ? project : p));
}

export const useProjectStore = create<ProjectState>()((set, get) => ({
  projects: [],
  currentProject: null,
  hasActiveMapping: false,
  isLoading: false,
  projectDocuments: [],
  isLoadingDocuments: false,

  loadProjects: async () => {
    set({ isLoading: true });
    let projects: Project[];
    try {
      projects = await api.projects.list();
    } catch {
      set({ isLoading: false });
      return;
    }
    const current = fallbackProject(projects, get().currentProject?.id);
    set({ projects, currentProject: current, hasActiveMapping: current?.has_mapping ?? false, isLoading: false });
    if (current) await get().loadProjectDocuments(current.id);
  },

  switchProject: async (id) => {
    const project = get().projects.find((p) => p.id === id);
    if (!project) return;
    clearLoadedDocument();
    set({ currentProject: project, hasActiveMapping: project.has_mapping, projectDocuments: [] });
    await get().loadProjectDocuments(id);
  },

  createProject: async (name) => {
    const project = await api.projects.create(name);
    set({ projects: [project, ...get().projects] });
    return project;
  },

  renameProject: async (id, name) => {
    const project = await api.projects.update(id, name);
    const { projects, currentProject } = get();
    set({
      projects: replaceProject(projects, project),
      currentProject: currentProject?.id === id ? project : currentProject,
    });
  },

  deleteProject: async (id) => {
    await api.projects.delete(id);
    const projects = get().projects.filter((p) => p.id !== id);
    if (get().currentProject?.id !== id) {
      set({ projects });
      return;
    }
    const current = fallbackProject(projects);
    clearLoadedDocument();
    set({ projects, currentProject: current, hasActiveMapping: current?.has_mapping ?? false });
  },

  setHasActiveMapping: (on) => set({ hasActiveMapping: on }),

  loadProjectDocuments: async (id) => {
    set({ isLoadingDocuments: true });
    try {
      set({ projectDocuments: await api.projects.getDocuments(id), isLoadingDocuments: false });
    } catch {
      set({ isLoadingDocuments: false });
    }
  },

  removeDocument: async (id) => {
    await api.documents.delete(id);
    const { currentProject, projects, projectDocuments } = get();
    set({ projectDocuments: projectDocuments.filter((d) => d.id !== id) });
    if (currentProject) {
      const counted = { ...currentProject, document_count: Math.max(0, currentProject.document_count - 1) };
      set({ currentProject: counted, projects: replaceProject(projects, counted) });
      try {
        const fresh = await api.projects.get(currentProject.id);
        set({ currentProject: fresh, projects: replaceProject(get().projects, fresh), hasActiveMapping: fresh.has_mapping });
      } catch {
        // The locally corrected count stays until the next load.
      }
    }
    if (useDocumentStore.getState().id === id) clearLoadedDocument();
  },
}));
