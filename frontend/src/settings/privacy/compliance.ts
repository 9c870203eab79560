// The Compliance section's project, the destruction certificate and what follows a destruction.
import { toast } from "sonner";
import i18n, { exportLanguage } from "@/i18n";
import { forgetProject } from "@/actions/project";
import { api, ApiError } from "@/lib/api/client";
import type { Project } from "@/lib/api/types";
import { downloadBlob, fitFileName, projectFileStem } from "@/lib/download";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useProjectStore } from "@/stores/project";
import { toastFailure } from "./failure";

export function certificateFileName(projectName: string, projectId: string): string {
  return fitFileName(projectFileStem(projectName, projectId), "_destruction-certificate.pdf");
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

export function isProjectGone(error: unknown): boolean {
  return error instanceof ApiError && error.code === "PROJECT_NOT_FOUND";
}

/**
 * Says that the project is gone, where another try would fail the same way, and takes it out of
 * the lists that still showed it.
 */
export async function projectGone(projectId: string, error: unknown): Promise<void> {
  toastFailure("destroyMapping.projectGone", error);
  await forgetProject(projectId);
}

/** Saves the certificate of the project's last destruction; the caller shows its own busy state. */
export async function downloadDestructionCertificate(projectId: string, projectName: string): Promise<void> {
  try {
    const pdf = await api.projects.destructionCertificate(projectId, exportLanguage());
    await downloadBlob(pdf, certificateFileName(projectName, projectId));
  } catch (error) {
    if (error instanceof ApiError && error.code === "DESTRUCTION_RECORD_NOT_FOUND") toast.info(i18n.t("destroyMapping.certificateGone"));
    else if (isProjectGone(error)) await projectGone(projectId, error);
    else toastFailure("destroyMapping.certificateFailed", error);
    return;
  }
  toast.success(i18n.t("destroyMapping.certificateDownloaded"));
}

/** After a destruction: the open result of that project goes, and the list learns the new state. */
export async function afterMappingDestroyed(projectId: string): Promise<void> {
  if (useProjectStore.getState().currentProject?.id === projectId) {
    useProjectStore.getState().setHasActiveMapping(false);
    useAnonymizationStore.getState().clearAnonymization();
  }
  await useProjectStore.getState().loadProjects();
}
