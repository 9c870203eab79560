// Placeholders a language model rewrote on the way back: lower case, a blank for the underscore,
// escaped brackets or none at all. The restore takes only the exact form, so these stay in the
// text as they are, and the person has to hear which ones.
import { ALL_PII_TYPES } from "@/lib/pii";

// The words the backend writes for its types, besides the type codes themselves.
const SHORT_WORDS = ["ID", "IP", "ORG", "CASE", "PLATE", "VAT"];

// Inside brackets (escaped or not) any letters count: brackets around a word and a number are
// hardly anything else.
const BRACKETED = /\\?\[\s*[A-Za-z][A-Za-z_]*?[\s_]+\d+\s*\\?\]/g;
const EXACT = /^\[[A-Z][A-Z_]*_\d+\]$/;

// Without brackets only the backend's own words, in capitals, so that "COVID_19" is no placeholder.
const BARE = new RegExp(`(?<![\\w\\\\\\[])(?:${[...ALL_PII_TYPES, ...SHORT_WORDS].join("|")})_\\d+(?![\\w\\]\\\\])`, "g");

/** The altered placeholders in the text, each once, in the order they first appear. */
export function alteredPlaceholders(text: string): string[] {
  const found: { at: number; text: string }[] = [];
  for (const match of text.matchAll(BRACKETED)) {
    if (!EXACT.test(match[0])) found.push({ at: match.index, text: match[0] });
  }
  for (const match of text.matchAll(BARE)) found.push({ at: match.index, text: match[0] });
  found.sort((a, b) => a.at - b.at);
  return [...new Set(found.map((item) => item.text))];
}
