// The projects, the current one and its documents. Switching, deleting a project and removing a
// document also clear the loaded document, so those live in @/actions/project.
import { create } from "zustand";
import { api } from "@/lib/api/client";
import type { DocumentListItem, Project } from "@/lib/api/types";

export const DEFAULT_PROJECT_ID = "default";

interface ProjectState {
  projects: Project[];
  currentProject: Project | null;
  hasActiveMapping: boolean;
  isLoading: boolean;
  projectDocuments: DocumentListItem[];
  isLoadingDocuments: boolean;
  loadProjects: () => Promise<void>;
  createProject: (name: string) => Promise<Project>;
  renameProject: (id: string, name: string) => Promise<void>;
  setHasActiveMapping: (on: boolean) => void;
  loadProjectDocuments: (id: string) => Promise<void>;
  _selectProject: (project: Project) => void;
  /** Takes a project out of the list; gives whether it was the current one. */
  _dropProject: (id: string) => boolean;
  /** Takes a document out of the list and lowers the current project's count at once. */
  _dropDocument: (id: string) => void;
  _refreshProject: (project: Project) => void;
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

function replaceProject(projects: Project[], project: Project): Project[] {
  return projects.map((p) => (p.id === project.id ? project : p));
}

let documentReads = 0;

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

  setHasActiveMapping: (on) => set({ hasActiveMapping: on }),

  loadProjectDocuments: async (id) => {
    const read = ++documentReads;
    set({ isLoadingDocuments: true });
    // A list read for a project that is no longer the current one, or overtaken by a newer read,
    // would show another project's documents.
    const current = () => read === documentReads && (get().currentProject?.id ?? id) === id;
    try {
      const projectDocuments = await api.projects.getDocuments(id);
      if (current()) set({ projectDocuments, isLoadingDocuments: false });
    } catch {
      if (current()) set({ isLoadingDocuments: false });
    }
  },

  _selectProject: (project) =>
    set({ currentProject: project, hasActiveMapping: project.has_mapping, projectDocuments: [] }),

  _dropProject: (id) => {
    const projects = get().projects.filter((p) => p.id !== id);
    if (get().currentProject?.id !== id) {
      set({ projects });
      return false;
    }
    const current = fallbackProject(projects);
    set({ projects, currentProject: current, hasActiveMapping: current?.has_mapping ?? false });
    return true;
  },

  _dropDocument: (id) => {
    const { currentProject, projects, projectDocuments } = get();
    set({ projectDocuments: projectDocuments.filter((d) => d.id !== id) });
    if (!currentProject) return;
    const counted = { ...currentProject, document_count: Math.max(0, currentProject.document_count - 1) };
    set({ currentProject: counted, projects: replaceProject(projects, counted) });
  },

  _refreshProject: (project) => {
    const { currentProject, projects, hasActiveMapping } = get();
    const isCurrent = currentProject?.id === project.id;
    set({
      projects: replaceProject(projects, project),
      currentProject: isCurrent ? project : currentProject,
      hasActiveMapping: isCurrent ? project.has_mapping : hasActiveMapping,
    });
  },
}));
