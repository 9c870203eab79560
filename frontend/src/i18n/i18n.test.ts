import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The language is chosen when the module is first loaded, so each case loads it afresh.
async function loadI18n(stored: string | null, browserLanguages: string[]) {
  localStorage.clear();
  if (stored !== null) localStorage.setItem("quelda_language", stored);
  vi.spyOn(navigator, "languages", "get").mockReturnValue(browserLanguages);
  vi.spyOn(navigator, "language", "get").mockReturnValue(browserLanguages[0] ?? "");
  vi.resetModules();
  const module = await import("./index");
  await new Promise<void>((resolve) => (module.default.isInitialized ? resolve() : module.default.on("initialized", () => resolve())));
  return module;
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("choosing the language at start", () => {
  it.each([
    [null, ["de-CH", "en-US"], "de"],
    [null, ["fr-FR"], "en"],
    ["de", ["en-US", "en"], "de"],
    // An exact match anywhere beats a regional one earlier in the list.
    [null, ["fr-FR", "de-AT", "en"], "en"],
    ["fr", ["de-DE"], "de"],
    [null, [], "en"],
  ])("stored %s with browser %j starts in %s and stores it", async (stored, browser, expected) => {
    const { default: i18n } = await loadI18n(stored, browser);
    expect(i18n.language).toBe(expected);
    expect(localStorage.getItem("quelda_language")).toBe(expected);
  });
});

describe("the desktop's language", () => {
  it.each([
    [["de-CH", "en-US"], "de"],
    [["fr-FR", "de-AT", "en"], "en"],
    [["DE"], "de"],
    [["fr-FR"], "en"],
    [[], "en"],
  ])("browser %j gives %s, whatever the page stored", async (browser, expected) => {
    const { desktopLanguage } = await loadI18n(expected === "de" ? "en" : "de", browser);
    expect(desktopLanguage()).toBe(expected);
  });
});

describe("lookup", () => {
  it("chooses _one for 1 and _other for 0 and 2, in both languages", async () => {
    const { default: i18n } = await loadI18n("en", []);
    expect([0, 1, 2].map((count) => i18n.t("common.pages", { count }))).toEqual(["0 pages", "1 page", "2 pages"]);
    await i18n.changeLanguage("de");
    expect([0, 1].map((count) => i18n.t("projects.documents", { count }))).toEqual(["0 Dokumente", "1 Dokument"]);
  });

  it("fills placeholders without escaping and without grouping numbers", async () => {
    const { default: i18n } = await loadI18n("en", []);
    expect(i18n.t("update.available", { version: "<2.0>" })).toBe("A new version of Quelda is available (v<2.0>).");
    expect(i18n.t("common.pages", { count: 12345 })).toBe("12345 pages");
  });

  it("falls back to English, then to the default value, then to the key", async () => {
    const { default: i18n } = await loadI18n("de", []);
    i18n.addResource("en", "translation", "probe.onlyEnglish", "English only");
    expect(i18n.t("probe.onlyEnglish")).toBe("English only");
    expect(i18n.t("detection.stageName.unknown", { defaultValue: "" })).toBe("");
    expect(i18n.t("piiTypes.NOT_A_TYPE")).toBe("piiTypes.NOT_A_TYPE");
  });

  it("switches language, mirrors it into storage and gives the export language", async () => {
    const { default: i18n, switchLanguage, exportLanguage } = await loadI18n("en", []);
    expect(exportLanguage()).toBe("en");
    await switchLanguage("de");
    expect(i18n.t("tabs.anonymize")).toBe("Anonymisieren");
    expect(localStorage.getItem("quelda_language")).toBe("de");
    expect(exportLanguage()).toBe("de");
  });
});
