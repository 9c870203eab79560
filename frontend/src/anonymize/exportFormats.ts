import type { ExportResult } from "@/lib/api/types";
import { ApiError } from "@/lib/api/client";

export const OUTLOOK_MIME = "application/vnd.ms-outlook";
export const DOCX_MIME = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

const FORMAT_BY_MIME: Readonly<Record<string, string>> = {
  [DOCX_MIME]: "docx",
  "application/pdf": "pdf",
  "message/rfc822": "eml",
  [OUTLOOK_MIME]: "eml",
  "text/csv": "csv",
  "application/rtf": "rtf",
  "text/rtf": "rtf",
  "application/vnd.oasis.opendocument.text": "odt",
  "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet": "xlsx",
};

/** The one original-format export a document offers besides .txt; none for plain and pasted text. */
export function exportFormatFor(mimeType: string | null): string | null {
  return mimeType !== null && Object.hasOwn(FORMAT_BY_MIME, mimeType) ? FORMAT_BY_MIME[mimeType] : null;
}

export type ToastKind = "success" | "info" | "warning" | "error";

export interface Notice {
  kind: ToastKind;
  key: string;
  values?: Record<string, string | number>;
  /** Milliseconds; the toast library's default when left out. */
  duration?: number;
}

/** What a finished export tells the person, in order, from the answer's headers and the format. */
export function exportNotices(result: ExportResult, format: string, mimeType: string | null): Notice[] {
  const notices: Notice[] = [{ kind: "success", key: "anonymize.downloaded", values: { format } }];
  if (result.redactedScan) notices.push({ kind: "info", key: "anonymize.pdfRedactedScan" });
  else if (result.layoutAdjusted) notices.push({ kind: "info", key: "anonymize.pdfLayoutAdjusted" });
  if (result.interactiveRemoved > 0) {
    notices.push({ kind: "info", key: "anonymize.pdfInteractiveRemoved", values: { count: result.interactiveRemoved }, duration: 8000 });
  }
  if (format === "eml") {
    if (result.attachmentsReplaced > 0) {
      notices.push({ kind: "warning", key: "anonymize.emlAttachmentsReplaced", values: { count: result.attachmentsReplaced }, duration: 8000 });
    }
    if (mimeType === OUTLOOK_MIME) notices.push({ kind: "info", key: "anonymize.msgExportedAsEml" });
  }
  if (format === "xlsx") notices.push({ kind: "info", key: "anonymize.xlsxRebuilt", duration: 6000 });
  return notices;
}

/** What a failed export tells the person; an unknown failure names the format. */
export function exportFailureNotice(error: unknown, format: string, copyLabel: string): Notice {
  const code = error instanceof ApiError ? error.code : null;
  switch (code) {
    case "ANONYMIZATION_STALE":
      return { kind: "info", key: "anonymize.staleReanonymize" };
    case "OCR_EXPORT_UNSUPPORTED":
      return { kind: "info", key: "anonymize.ocrExportUnavailable", duration: 8000 };
    case "OCR_EXPORT_STALE":
      return { kind: "info", key: "anonymize.ocrExportStale", duration: 8000 };
    case "REDACTION_VERIFICATION_FAILED":
      return { kind: "error", key: "anonymize.exportBlockedSafety", values: { copyLabel }, duration: 8000 };
    default:
      return { kind: "error", key: "anonymize.exportFailed", values: { format } };
  }
}
