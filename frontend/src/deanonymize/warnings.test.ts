import { beforeEach, describe, expect, it } from "vitest";
import i18n from "@/i18n";
import { restoreWarningText } from "./warnings";

beforeEach(async () => {
  await i18n.changeLanguage("en");
});

describe("restoreWarningText", () => {
  it.each([
    [{ code: "PDF_DOWNGRADED_TO_TXT", message: "m" }, /^The PDF could not be rebuilt/],
    [{ code: "EMAIL_RESTORE_NO_MARKER", message: "m" }, /^The attachments of this email could not be restored/],
    [{ code: "EMAIL_RESTORE_ORIGINAL_UNAVAILABLE", message: "m" }, /^The attachments of this email could not be restored/],
    [{ code: "OCR_APPLIED", message: "m" }, /^Scanned pages or images were read/],
    [{ code: "RESTORED_AS_UTF8", message: "m" }, /^Some restored values have characters that Windows-1252 cannot hold/],
    // Params fill the text as they are: no HTML escaping of a name like this one.
    [{ code: "EMAIL_ATTACHMENT_TOO_LARGE", message: "m", params: { names: "a&b <c>.pdf" } }, /^Attachment\(s\) too large to process: a&b <c>\.pdf\./],
    // Codes outside the table, even ones the document view translates, show the backend's text.
    [{ code: "SCANNED_PAGES", message: "Backend says <b>&" }, /^Backend says <b>&$/],
    [{ code: "toString", message: "odd code" }, /^odd code$/],
  ])("shows %j", (warning, expected) => {
    expect(restoreWarningText(i18n.t, warning)).toMatch(expected);
  });

  it("uses the interface language", async () => {
    await i18n.changeLanguage("de");
    expect(restoreWarningText(i18n.t, { code: "PDF_LAYOUT_ADJUSTED", message: "m" })).not.toBe(
      i18n.getFixedT("en")("deanonymize.pdfLayoutAdjusted"),
    );
  });
});
