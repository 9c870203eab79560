import { afterEach, describe, expect, it } from "vitest";
import i18n from "@/i18n";
import { warningText } from "./DetectionWarningsBanner";

afterEach(async () => {
  await i18n.changeLanguage("en");
});

describe("a run warning's text", () => {
  const backendSentence = "Your detection rules took too long for this document; some were not applied.";
  it.each([
    ["en", "rules_time_limit", "Your detection rules took too long for this document, so some were not applied. Review the result with care."],
    ["de", "rules_time_limit", "Ihre Erkennungsregeln haben für dieses Dokument zu lange gebraucht, daher wurden einige nicht angewendet. Prüfen Sie das Ergebnis besonders sorgfältig."],
    // A reason the tables do not know: the backend's English sentence only for an English reader.
    ["en", "something_new", backendSentence],
    ["de", "something_new", "Eingeschränkte Genauigkeit: Einige Erkennungsmodelle sind nicht geladen."],
  ])("in %s for %s", async (language, reason, expected) => {
    await i18n.changeLanguage(language);
    expect(warningText({ reason, message: backendSentence })).toBe(expected);
  });
});
