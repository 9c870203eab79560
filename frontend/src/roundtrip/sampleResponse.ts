// The sample AI reply of the round-trip guide: a short answer that uses the document's own
// placeholders, so a first restore can be tried without a real language model.
import type { MappingEntry } from "@/lib/api/types";

const DEFAULTS = ["[PERSON_1]", "[EMAIL_1]", "[DATE_1]"] as const;

/** The distinct, non-empty placeholders of a mapping in mapping order. */
export function samplePlaceholders(mapping: readonly MappingEntry[]): string[] {
  return [...new Set(mapping.map((entry) => entry.placeholder).filter((placeholder) => placeholder !== ""))];
}

/**
 * Puts up to three placeholders into the template's markers __P1__, __P2__ and __P3__. Fewer
 * placeholders repeat the last one given, so a one-entry mapping still gives a reply that only
 * uses placeholders the mapping knows; with none the defaults stand in.
 */
export function fillSampleResponse(template: string, placeholders: readonly string[]): string {
  const [a, b, c] = placeholders;
  const first = a ?? DEFAULTS[0];
  const second = b ?? a ?? DEFAULTS[1];
  const third = c ?? b ?? a ?? DEFAULTS[2];
  // A function replacer, so a "$" in a placeholder is never read as a replacement pattern.
  return template
    .replace("__P1__", () => first)
    .replace("__P2__", () => second)
    .replace("__P3__", () => third);
}
