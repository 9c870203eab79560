// What the result view's buttons do: the two copies, which start the round trip, and the exports.
import i18n from "i18next";
import { useCallback, useState } from "react";
import { toast } from "sonner";
import { api } from "@/lib/api/client";
import { anonymizedFileName, downloadBlob, downloadText } from "@/lib/download";
import { copyText } from "@/lib/shell";
import { useUIStore } from "@/stores/ui";
import { exportFailureNotice, exportNotices } from "./exportFormats";
import { showNotice } from "./notify";
import { textForLlm } from "./preamble";

async function copyForRoundTrip(text: string): Promise<boolean> {
  try {
    await copyText(text);
  } catch {
    toast.error(i18n.t("toast.copyFailed"));
    return false;
  }
  useUIStore.getState().markCopiedForLLM();
  return true;
}

export async function copyPlain(anonymizedText: string): Promise<void> {
  if (await copyForRoundTrip(anonymizedText)) toast.success(i18n.t("anonymize.copiedPlain"));
}

export async function copyForLlm(anonymizedText: string): Promise<void> {
  if (!(await copyForRoundTrip(textForLlm(anonymizedText)))) return;
  toast.success(i18n.t("anonymize.copiedHint"), {
    action: { label: i18n.t("tabs.deanonymize"), onClick: () => useUIStore.getState().setActiveTab("deanonymize") },
  });
}

export async function saveText(anonymizedText: string, filename: string | null): Promise<void> {
  try {
    await downloadText(anonymizedText, anonymizedFileName(filename, "txt"));
  } catch {
    toast.error(i18n.t("anonymize.exportFailed", { format: "txt" }));
    return;
  }
  toast.success(i18n.t("anonymize.downloaded", { format: "txt" }));
}

async function exportInFormat(documentId: string, filename: string | null, mimeType: string | null, format: string) {
  const preparing = toast.loading(i18n.t("anonymize.exportPreparing"));
  try {
    const result = await api.anonymization.exportDocument(documentId, format);
    // The name is ours: a name the answer may suggest is not used.
    await downloadBlob(result.blob, anonymizedFileName(filename, format));
    for (const notice of exportNotices(result, format, mimeType)) showNotice(notice);
  } catch (error) {
    showNotice(exportFailureNotice(error, format, i18n.t("anonymize.copy")));
  } finally {
    toast.dismiss(preparing);
  }
}

/** One export at a time: the flag disables every format button while one runs. */
export function useFormatExport(documentId: string, filename: string | null, mimeType: string | null) {
  const [isExporting, setExporting] = useState(false);
  const exportFormat = useCallback(
    async (format: string) => {
      setExporting(true);
      try {
        await exportInFormat(documentId, filename, mimeType, format);
      } finally {
        setExporting(false);
      }
    },
    [documentId, filename, mimeType],
  );
  return { isExporting, exportFormat };
}
