import { describe, expect, it } from "vitest";
import { ApiError } from "@/lib/api/client";
import type { ExportResult } from "@/lib/api/types";
import { exportFailureNotice, exportFormatFor, exportNotices, OUTLOOK_MIME } from "./exportFormats";

const answer = (headers: Partial<ExportResult> = {}): ExportResult => ({
  blob: new Blob([]),
  layoutAdjusted: false,
  redactedScan: false,
  attachmentsReplaced: 0,
  interactiveRemoved: 0,
  ...headers,
});

describe("exportFormatFor", () => {
  it.each([
    ["application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"],
    ["application/pdf", "pdf"],
    ["message/rfc822", "eml"],
    [OUTLOOK_MIME, "eml"],
    ["text/csv", "csv"],
    ["application/rtf", "rtf"],
    ["text/rtf", "rtf"],
    ["application/vnd.oasis.opendocument.text", "odt"],
    ["application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"],
    ["text/plain", null],
    [null, null],
    ["toString", null],
  ])("%s offers %s", (mime, format) => {
    expect(exportFormatFor(mime)).toBe(format);
  });
});

describe("exportNotices", () => {
  const keys = (result: ExportResult, format: string, mime: string | null) =>
    exportNotices(result, format, mime).map(({ kind, key, values, duration }) => [kind, key, values?.count ?? values?.format, duration]);

  it.each<[string, ExportResult, string, string | null, unknown[]]>([
    ["a plain pdf", answer(), "pdf", "application/pdf", [["success", "anonymize.downloaded", "pdf", undefined]]],
    [
      "a redacted scan whose layout was also adjusted, with interactive parts removed",
      answer({ redactedScan: true, layoutAdjusted: true, interactiveRemoved: 3 }),
      "pdf",
      "application/pdf",
      [
        ["success", "anonymize.downloaded", "pdf", undefined],
        ["info", "anonymize.pdfRedactedScan", undefined, undefined],
        ["info", "anonymize.pdfInteractiveRemoved", 3, 8000],
      ],
    ],
    [
      "an Outlook message with two replaced attachments",
      answer({ attachmentsReplaced: 2 }),
      "eml",
      OUTLOOK_MIME,
      [
        ["success", "anonymize.downloaded", "eml", undefined],
        ["warning", "anonymize.emlAttachmentsReplaced", 2, 8000],
        ["info", "anonymize.msgExportedAsEml", undefined, undefined],
      ],
    ],
    [
      "a spreadsheet whose answer says the layout was adjusted",
      answer({ layoutAdjusted: true }),
      "xlsx",
      null,
      [
        ["success", "anonymize.downloaded", "xlsx", undefined],
        ["info", "anonymize.pdfLayoutAdjusted", undefined, undefined],
        ["info", "anonymize.xlsxRebuilt", undefined, 6000],
      ],
    ],
    ["attachments reported for a non-mail format", answer({ attachmentsReplaced: 1 }), "docx", null, [["success", "anonymize.downloaded", "docx", undefined]]],
  ])("%s", (_case, result, format, mime, expected) => {
    expect(keys(result, format, mime)).toEqual(expected);
  });
});

describe("exportFailureNotice", () => {
  it.each([
    ["ANONYMIZATION_STALE", "info", "anonymize.staleReanonymize", undefined],
    ["OCR_EXPORT_UNSUPPORTED", "info", "anonymize.ocrExportUnavailable", 8000],
    ["OCR_EXPORT_STALE", "info", "anonymize.ocrExportStale", 8000],
    ["REDACTION_VERIFICATION_FAILED", "error", "anonymize.exportBlockedSafety", 8000],
    ["SOMETHING_NEW", "error", "anonymize.exportFailed", undefined],
  ])("%s gives %s %s", (code, kind, key, duration) => {
    const notice = exportFailureNotice(new ApiError(409, "x", code), "pdf", "Copy");
    expect([notice.kind, notice.key, notice.duration]).toEqual([kind, key, duration]);
  });

  it("names the format of a failure without a code, and the copy button's label when blocked", () => {
    expect(exportFailureNotice(new Error("network"), "docx", "Copy").values).toEqual({ format: "docx" });
    expect(exportFailureNotice(new ApiError(422, "x", "REDACTION_VERIFICATION_FAILED"), "pdf", "Kopieren").values).toEqual({
      copyLabel: "Kopieren",
    });
  });
});
