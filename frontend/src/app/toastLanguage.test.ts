import { act, renderHook } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, describe, expect, it } from "vitest";
import de from "@/i18n/locales/de.json";
import en from "@/i18n/locales/en.json";
import i18n from "@/i18n";
import { retranslate, useToastsFollowLanguage } from "./toastLanguage";

const toGerman = (key: string, values: Record<string, unknown>) => i18n.t(key, { ...values, lng: "de" });
const toEnglish = (key: string, values: Record<string, unknown>) => i18n.t(key, { ...values, lng: "en" });

describe("a toast's text in the new language", () => {
  it.each([
    ["a plain text", "Settings saved", de.toast.settingsSaved],
    ["a text with a value", i18n.t("settings.rules.importRowError", { row: 7, reason: "x", lng: "en" }), "Zeile 7: x"],
    ["a plural", i18n.t("destroyMapping.done", { count: 3, lng: "en" }), i18n.t("destroyMapping.done", { count: 3, lng: "de" })],
    ["the singular of a plural", i18n.t("destroyMapping.done", { count: 1, lng: "en" }), i18n.t("destroyMapping.done", { count: 1, lng: "de" })],
    ["an action's label", en.keyBackup.nudgeAction, de.keyBackup.nudgeAction],
  ])("%s", (_case, english, german) => {
    expect(retranslate(english, en, toGerman)).toBe(german);
    expect(retranslate(german, de, toEnglish)).toBe(english);
  });

  it("leaves a text the tables do not hold, such as a backend's message", () => {
    expect(retranslate("The project store is locked.", en, toGerman)).toBeNull();
    expect(retranslate("", en, toGerman)).toBeNull();
  });
});

describe("toasts on screen when the language changes", () => {
  afterEach(async () => {
    toast.dismiss();
    await act(() => i18n.changeLanguage("en"));
  });

  it("keep their kind: a failure stays a failure, a success a success", async () => {
    renderHook(() => useToastsFollowLanguage());
    await act(() => i18n.changeLanguage("en"));
    toast.error(i18n.t("settings.deleteAllFailed"));
    toast.success(i18n.t("toast.settingsSaved"));
    toast.info(i18n.t("keyBackup.nudge"), { action: { label: i18n.t("keyBackup.nudgeAction"), onClick: () => undefined } });
    toast.message(i18n.t("restorability.noDocuments"));
    await act(() => i18n.changeLanguage("de"));
    expect(toast.getToasts().map((shown) => ["title" in shown ? shown.title : null, "type" in shown ? shown.type : null])).toEqual([
      [de.settings.deleteAllFailed, "error"],
      [de.toast.settingsSaved, "success"],
      [de.keyBackup.nudge, "info"],
      [de.restorability.noDocuments, undefined],
    ]);
  });
});
