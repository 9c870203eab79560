// Which project the Compliance section speaks of, and the name its certificate is saved under.
import type { Project } from "@/lib/api/types";

/** Slashes, backslashes and colons cannot stand in a file name; each run of them becomes one "_". */
export function certificateFileName(projectName: string): string {
  return `${projectName.replace(/[/\\:]+/g, "_")}_destruction-certificate.pdf`;
}

/**
 * The project picked in the section, else the current one (its fresh copy from the list when it is
 * there), else the first of the list.
 */
export function chosenProject(projects: Project[], currentProject: Project | null, pickedId: string | null): Project | null {
  const wantedId = pickedId ?? currentProject?.id;
  const listed = wantedId === undefined ? undefined : projects.find((project) => project.id === wantedId);
  if (listed) return listed;
  if (pickedId === null && currentProject) return currentProject;
  return currentProject ?? projects[0] ?? null;
}
