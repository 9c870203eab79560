// Project names a person can tell apart: two projects never share a name, whatever its case or
// surrounding blanks, since the switcher, the delete question and the exports show nothing else.
import type { Project } from "@/lib/api/types";

/** The backend refuses longer names. */
export const PROJECT_NAME_MAX_LENGTH = 200;

function sameName(a: string, b: string): boolean {
  return a.trim().toLocaleLowerCase() === b.trim().toLocaleLowerCase();
}

/** Whether a project other than `exceptId` already has the name. */
export function isProjectNameTaken(name: string, projects: readonly Project[], exceptId?: string): boolean {
  return projects.some((project) => project.id !== exceptId && sameName(project.name, name));
}

/** The base name when it is free, else the base followed by the first free number from 2 on. */
export function uniqueProjectName(base: string, projects: readonly Project[]): string {
  if (!isProjectNameTaken(base, projects)) return base;
  for (let number = 2; ; number++) {
    const candidate = `${base} ${number}`;
    if (!isProjectNameTaken(candidate, projects)) return candidate;
  }
}
