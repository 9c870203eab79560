// The page's one translation instance, ready before the first screen renders. Components take
// their translate function from the React binding; stores and other plain modules import this.
import i18n from "i18next";
import LanguageDetector from "i18next-browser-languagedetector";
import { initReactI18next } from "react-i18next";
import de from "./locales/de.json";
import en from "./locales/en.json";

export const LANGUAGE_STORAGE_KEY = "quelda_language";
export const SUPPORTED_LANGUAGES = ["en", "de"] as const;
export type InterfaceLanguage = (typeof SUPPORTED_LANGUAGES)[number];

function readStoredLanguage(): string | null {
  try {
    return localStorage.getItem(LANGUAGE_STORAGE_KEY);
  } catch {
    return null;
  }
}

/** Whether the page kept a language from an earlier start; read before detection stores its own choice. */
export const languageStoredAtStart: boolean = readStoredLanguage() !== null;

/**
 * The language the desktop asks for: the browser's preferred languages by the start's own rule (an
 * exact match first, then a language part, else English), without the page's stored choice.
 */
export function desktopLanguage(preferred: readonly string[] = navigator.languages ?? [navigator.language]): InterfaceLanguage {
  const tags = preferred.map((tag) => tag.toLowerCase());
  const supported = (tag: string): tag is InterfaceLanguage => (SUPPORTED_LANGUAGES as readonly string[]).includes(tag);
  return tags.find(supported) ?? tags.map((tag) => tag.split("-")[0]).find(supported) ?? "en";
}

// Candidates are the stored choice, then the browser's languages. i18next picks the first exact
// match among them, else the first whose language part matches (de-CH gives de), else English,
// and writes the result back under the storage key.
void i18n
  .use(LanguageDetector)
  .use(initReactI18next)
  .init({
    resources: { en: { translation: en }, de: { translation: de } },
    supportedLngs: [...SUPPORTED_LANGUAGES],
    fallbackLng: "en",
    detection: {
      order: ["localStorage", "navigator"],
      lookupLocalStorage: LANGUAGE_STORAGE_KEY,
      caches: ["localStorage"],
    },
    // Keys are always dotted paths in the one namespace. Said explicitly, the library skips
    // guessing for every lookup whether a key is a sentence, which a page of many texts pays for
    // on each render.
    keySeparator: ".",
    nsSeparator: false,
    // React escapes text itself; values go in as they are.
    interpolation: { escapeValue: false },
    react: { useSuspense: false },
  });

/** Switches every rendered text at once and mirrors the choice into local storage. */
export async function switchLanguage(language: string): Promise<void> {
  await i18n.changeLanguage(language);
  try {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, language);
  } catch {
    // Storage can be unavailable; the language still applies to this page.
  }
}

export { exportLanguage } from "@/lib/exportLanguage";

export default i18n;
