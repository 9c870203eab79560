// The warnings a file restore can carry, in the user's language where we know the code.
import type { TFunction } from "i18next";
import type { DocumentWarning } from "@/lib/api/types";

const WARNING_KEYS: Readonly<Record<string, string>> = {
  PDF_DOWNGRADED_TO_TXT: "deanonymize.pdfDowngraded",
  PDF_LAYOUT_ADJUSTED: "deanonymize.pdfLayoutAdjusted",
  OCR_FORMAT_PRESERVATION_UNAVAILABLE: "deanonymize.ocrFormatUnavailable",
  RESTORED_AS_UTF8: "deanonymize.restoredAsUtf8",
  OCR_APPLIED: "warnings.OCR_APPLIED",
  EMAIL_RESTORE_NO_MARKER: "deanonymize.emailAttachmentsNotRestored",
  EMAIL_RESTORE_ORIGINAL_UNAVAILABLE: "deanonymize.emailAttachmentsNotRestored",
  EMAIL_RESTORE_ATTACHMENT_MISMATCH: "deanonymize.emailAttachmentMismatch",
  EMAIL_ATTACHMENT_UNSUPPORTED: "warnings.EMAIL_ATTACHMENT_UNSUPPORTED",
  EMAIL_ATTACHMENT_UNREADABLE: "warnings.EMAIL_ATTACHMENT_UNREADABLE",
  EMAIL_ATTACHMENT_TOO_LARGE: "warnings.EMAIL_ATTACHMENT_TOO_LARGE",
  EMAIL_ATTACHMENT_LIMIT: "warnings.EMAIL_ATTACHMENT_LIMIT",
  EMAIL_PARTS_LIMIT: "warnings.EMAIL_PARTS_LIMIT",
  EMAIL_DEPTH_LIMIT: "warnings.EMAIL_DEPTH_LIMIT",
  EMAIL_PART_MALFORMED: "warnings.EMAIL_PART_MALFORMED",
  EMAIL_BODY_UNAVAILABLE: "warnings.EMAIL_BODY_UNAVAILABLE",
};

/**
 * A known code in the interface language, filled with the warning's params; any other code as
 * the backend's own message. Values go in unescaped: React escapes the text when it renders it.
 */
export function restoreWarningText(t: TFunction, warning: DocumentWarning): string {
  const key = Object.hasOwn(WARNING_KEYS, warning.code) ? WARNING_KEYS[warning.code] : undefined;
  if (!key) return warning.message;
  return t(key, { ...warning.params, defaultValue: warning.message, interpolation: { escapeValue: false } });
}
