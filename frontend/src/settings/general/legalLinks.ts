import { WEB_HOST } from "@/lib/hosts";

export interface LegalLink {
  labelKey: string;
  url: string;
}

/** The maker's legal pages in the interface language: German for any "de" language, else English. */
export function legalLinks(language: string): LegalLink[] {
  const german = language.toLowerCase().startsWith("de");
  const paths = german ? ["/de/agb", "/de/datenschutz", "/de/impressum"] : ["/en/terms", "/en/privacy", "/en/impressum"];
  const labelKeys = ["settings.legalTerms", "settings.legalPrivacy", "settings.legalImprint"];
  return labelKeys.map((labelKey, index) => ({ labelKey, url: `https://${WEB_HOST}${paths[index]}` }));
}
