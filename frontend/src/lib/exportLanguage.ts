import i18next from "i18next";

/** The language of files the backend writes for the person: German for a German interface, else English. */
export function exportLanguage(language: string = i18next.resolvedLanguage ?? i18next.language ?? "en"): "de" | "en" {
  return language.toLowerCase().startsWith("de") ? "de" : "en";
}
