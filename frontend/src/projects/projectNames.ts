// Project names a person can tell apart: two projects never share a name, whatever its case or
// surrounding blanks, since the switcher, the delete question and the exports show nothing else.
import i18n from "@/i18n";
import type { Project } from "@/lib/api/types";
import { DEFAULT_PROJECT_ID } from "@/stores/project";

/** The backend refuses longer names. */
export const PROJECT_NAME_MAX_LENGTH = 200;

/**
 * The name a person reads. The built-in project cannot be renamed and the backend names it in
 * English, so it is named in the interface language, as a new project is.
 */
export function projectDisplayName(project: Pick<Project, "id" | "name">): string {
  return project.id === DEFAULT_PROJECT_ID ? i18n.t("projects.defaultProject") : project.name;
}

function sameName(a: string, b: string): boolean {
  return a.trim().toLocaleLowerCase() === b.trim().toLocaleLowerCase();
}

/** Whether a project other than `exceptId` already has the name. */
export function isProjectNameTaken(name: string, projects: readonly Project[], exceptId?: string): boolean {
  return projects.some((project) => project.id !== exceptId && sameName(projectDisplayName(project), name));
}

/** The base name when it is free, else the base followed by the first free number from 2 on. */
export function uniqueProjectName(base: string, projects: readonly Project[]): string {
  if (!isProjectNameTaken(base, projects)) return base;
  for (let number = 2; ; number++) {
    const candidate = `${base} ${number}`;
    if (!isProjectNameTaken(candidate, projects)) return candidate;
  }
}
