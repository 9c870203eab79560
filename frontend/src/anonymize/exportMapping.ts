import i18n from "i18next";
import { toast } from "sonner";
import { api, ApiError } from "@/lib/api/client";
import { downloadBlob } from "@/lib/download";
import { exportLanguage } from "@/lib/exportLanguage";
import { mappingFileName } from "./mappingGroups";

/** Saves the project's mapping as the backend writes it, and tells the person how it went. */
export async function exportMapping(projectId: string, projectName: string | null | undefined, format: "json" | "csv"): Promise<void> {
  try {
    const blob = await api.projects.exportMapping(projectId, format, exportLanguage(i18n.language ?? "en"));
    await downloadBlob(blob, mappingFileName(projectName, projectId, format));
  } catch (error) {
    const code = error instanceof ApiError ? error.code : null;
    if (code === "KEY_RECOVERY_REQUIRED") toast.error(i18n.t("settings.recoveryBanner"));
    else if (code === "MAPPING_NOT_FOUND") toast.info(i18n.t("exportMapping.noMapping"));
    else toast.error(i18n.t("exportMapping.failed"));
    return;
  }
  toast.success(i18n.t("exportMapping.downloaded", { format: format.toUpperCase() }));
}
