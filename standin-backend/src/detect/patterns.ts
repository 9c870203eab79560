import type { Finder } from './candidate.ts';
import { ibanChecksumValid, ibanLength, luhnValid, steuerIdValid } from './checks.ts';

// The finders of the precision scan: structured values that a pattern (and often a check digit)
// recognises. Spaces inside values are single blanks only, so no finding crosses a line break; a
// number's blank may also be the no-break space or the narrow one that signatures and word
// processors put between its groups ("030\u00a012345678"). Only an IBAN, whose country, length and
// check digits decide whether the groups make one number, has its groups stand apart by any blanks and
// one line break: wrapped in a letter or set apart by tabs it is still the one account. A card number
// stays on its line: a column of figures would too often pass its check as one.

const digitsOf = (value: string) => value.replace(/\D/g, '');

const MONTHS_DE = 'Januar|Februar|März|Maerz|April|Mai|Juni|Juli|August|September|Oktober|November|Dezember';
const MONTHS_EN = 'January|February|March|April|May|June|July|August|September|October|November|December';
const DAY = '(?:0?[1-9]|[12]\\d|3[01])';
const MONTH = '(?:0?[1-9]|1[0-2])';

// Streets. A house number may carry a letter ("12a", "12 a") and never runs on into more digits.
const HOUSE = '\\d{1,4}(?: ?[a-zA-Z](?!\\p{L}))?(?![\\d.,]\\d)';
const DE_STREET_SUFFIXES = 'straße|strasse|str\\.|weg|gasse|platz|allee|ring|damm|ufer|chaussee|steig|pfad|markt|graben|kai';
const DE_STREET_WORDS = 'Straße|Strasse|Str\\.|Weg|Gasse|Platz|Allee|Ring|Damm|Ufer|Chaussee|Steig|Pfad|Markt|Graben|Kai|Promenade|Hof|Tor|Brücke';
// The words a German street name may begin with: "Am Markt", "In der Aue", "Unter den Linden".
const DE_STREET_LEADS =
  'Am|An der|An den|Auf dem|Auf der|Auf den|Im|In der|In den|Unter den|Unter der|Hinter dem|Hinter der|Hinter den|Vor dem|Vor der|Vor den|Zum|Zur|Beim|Bei der|Über den|Über der|Neben der|Alte|Alter|Altes|Neue|Neuer|Neues|Große|Großer|Kleine|Kleiner';
// Words after "Am" or "Im" that begin a date or a time, not a street: "Im Jahr 2024", "Am Montag 3".
const NOT_A_STREET = `Jahr|Jahre|Jahren|Monat|Ende|Anfang|Rahmen|Auftrag|Namen|Falle?|Zuge|Wert|Betrag|Umfang|Alter|Laufe|Übrigen|Montag|Dienstag|Mittwoch|Donnerstag|Freitag|Samstag|Sonnabend|Sonntag|${MONTHS_DE}`;
// Capitalised words before "Straße" that are not part of its name: "Die Straße 5", "In Straße 5".
const NOT_A_STREET_NAME = 'Die|Der|Das|Den|Dem|Des|Eine?|Einer|In|Im|Am|An|Auf|Zur|Zum|Bei|Von|Vom|Nach|Aus|Mit|Über|Unter|Ihre?|Meine?|Unsere?|Diese?|Jede?';
const EN_STREET_WORDS = 'Street|St\\.|Road|Rd\\.|Avenue|Ave\\.|Lane|Ln\\.|Drive|Boulevard|Blvd\\.|Way|Court|Ct\\.|Place|Terrace|Close|Crescent|Square|Row|Gardens|Hill|Parade|Walk|Mews';

/** Trims the sentence punctuation that often follows a URL. */
function urlEnd(value: string): number | false {
  const trimmed = value.replace(/[.,;:!?)\]]+$/, '');
  return trimmed.length > 7 ? trimmed.length : false;
}

// Between the groups of an IBAN: blanks (tabs, no-break spaces) and at most one line end.
const GAP = '(?:[\\t \\u00a0\\u202f]+(?:\\r?\\n[\\t \\u00a0\\u202f]*)?|\\r?\\n[\\t \\u00a0\\u202f]*)';

/** Takes exactly the country's IBAN length of characters (blanks between them allowed) and checks them. */
function ibanEnd(value: string): number | false {
  const length = ibanLength(value.slice(0, 2).toUpperCase());
  let compact = '';
  let end = 0;
  for (; end < value.length && (length === undefined || compact.length < length); end++) {
    if (!/\s/.test(value[end]!)) compact += value[end]!.toUpperCase();
  }
  return ibanChecksumValid(compact) ? end : false;
}

function cardValid(value: string): boolean {
  const digits = digitsOf(value);
  return digits.length >= 13 && digits.length <= 19 && /^(?:4|5[1-5]|2[2-7]|3[47]|6(?:011|5))/.test(digits) && luhnValid(digits);
}

function phoneValid(value: string): boolean {
  const count = digitsOf(value).length;
  return count >= 7 && count <= 15 && !/^\d{1,2}\/\d{1,2}\/\d{2,4}$/.test(value);
}

export const PATTERN_FINDERS: readonly Finder[] = [
  // Letters of any script on both sides of the @: "jürgen.weiß@beispiel.de", internationalised domains.
  // An apostrophe may stand inside the local part ("o'brien@example.ie"), not before it: "'anna@example.de'".
  {
    type: 'EMAIL',
    confidence: 0.98,
    language: 'any',
    pattern: /(?<![\p{L}\p{N}_.%+-]|[\p{L}\p{N}]['’])[\p{L}\p{N}._%+-]+(?:['’][\p{L}\p{N}._%+-]+)*@[\p{L}\p{N}-]+(?:\.[\p{L}\p{N}-]+)*\.\p{L}{2,24}(?![\p{L}\p{N}_])/gu,
  },
  { type: 'URL', confidence: 0.95, language: 'any', pattern: /\b(?:https?:\/\/|www\.)[^\s<>"'()[\]{}]+/g, accept: urlEnd },
  {
    type: 'IP_ADDRESS',
    confidence: 0.95,
    language: 'any',
    pattern: /(?<![\d.])(?:(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(?![\d.]*\d)/g,
  },
  {
    type: 'IP_ADDRESS',
    confidence: 0.9,
    language: 'any',
    pattern: /(?<![\w:])(?:(?:[0-9a-fA-F]{1,4}:){7}[0-9a-fA-F]{1,4}|(?:[0-9a-fA-F]{1,4}:){1,6}:(?:[0-9a-fA-F]{1,4}:){0,5}[0-9a-fA-F]{1,4})(?![\w:])/g,
  },
  // Written in lower case too: the check digits decide, not the letters' case.
  { type: 'IBAN', confidence: 0.99, language: 'any', pattern: new RegExp(`\\b[A-Za-z]{2}\\d{2}(?:${GAP}?[A-Za-z0-9]{4}){2,7}(?:${GAP}?[A-Za-z0-9]{1,4})?\\b`, 'g'), accept: ibanEnd },
  { type: 'CREDIT_CARD', confidence: 0.96, language: 'any', pattern: /(?<![\d-])(?:\d[ \u00a0\u202f-]?){12,18}\d(?![\d-])/g, accept: cardValid },
  {
    type: 'PHONE',
    confidence: 0.9,
    language: 'any',
    // A full stop after the number ends the sentence; only a digit after it (an IP address, a version) continues the value.
    // After the country code an area code may stand in brackets: "+49 (0) 30 …", "+1 (415) 555-0132".
    pattern: /(?<![\w+/.-])(?:\+\d{1,3}[ \u00a0\u202f/-]?(?:\(\d{1,5}\)[ \u00a0\u202f/-]?)?|\(?0\d{1,5}\)?[ \u00a0\u202f/-]?)\d[\d \u00a0\u202f/-]{4,14}\d(?![\w/]|[.-]\d)/g,
    accept: phoneValid,
  },
  // North American numbers, with the country code when it is written: "(415) 555-0132", "+1 415.555.0132".
  { type: 'PHONE', confidence: 0.85, language: 'en', pattern: /(?<![\w(+])(?:\+?1[ \u00a0\u202f.-]?)?\(?[2-9]\d{2}\)?[ \u00a0\u202f.-]\d{3}[ \u00a0\u202f.-]\d{4}(?![\w])/g },
  { type: 'DATE', confidence: 0.9, language: 'any', pattern: new RegExp(`(?<![\\d.])${DAY}\\.${MONTH}\\.(?:\\d{4}|\\d{2})(?![\\d.]*\\d)`, 'g') },
  { type: 'DATE', confidence: 0.9, language: 'any', pattern: /(?<![\d-])\d{4}-(?:0[1-9]|1[0-2])-(?:0[1-9]|[12]\d|3[01])(?![\d-])/g },
  { type: 'DATE', confidence: 0.85, language: 'any', pattern: new RegExp(`(?<![\\d/])${MONTH}/${DAY}/\\d{4}(?![\\d/])`, 'g') },
  { type: 'DATE', confidence: 0.92, language: 'de', pattern: new RegExp(`(?<!\\d)${DAY}\\. ?(?:${MONTHS_DE}) \\d{4}\\b`, 'g') },
  { type: 'DATE', confidence: 0.92, language: 'en', pattern: new RegExp(`\\b(?:${MONTHS_EN}) ${DAY}(?:st|nd|rd|th)?,? \\d{4}\\b`, 'g') },
  { type: 'DATE', confidence: 0.92, language: 'en', pattern: new RegExp(`(?<!\\d)${DAY}(?:st|nd|rd|th)? (?:${MONTHS_EN}) \\d{4}\\b`, 'g') },
  {
    type: 'ADDRESS',
    confidence: 0.88,
    language: 'de',
    pattern: new RegExp(`(?<!\\p{L})\\p{Lu}[\\p{L}-]*(?:${DE_STREET_SUFFIXES}|-(?:${DE_STREET_WORDS})) ${HOUSE}`, 'gu'),
  },
  // Streets whose name is a word of its own or a phrase: "Berliner Straße 12", "Alter Markt 5",
  // "Straße des 17. Juni 135", "Platz der Republik 1", "Am Markt 1", "Unter den Linden 77".
  {
    type: 'ADDRESS',
    confidence: 0.86,
    language: 'de',
    pattern: new RegExp(`(?<!\\p{L})(?!(?:${NOT_A_STREET_NAME}) )\\p{Lu}[\\p{L}-]+ (?:${DE_STREET_WORDS}) ${HOUSE}`, 'gu'),
  },
  {
    type: 'ADDRESS',
    confidence: 0.86,
    language: 'de',
    pattern: new RegExp(`(?<!\\p{L})(?:${DE_STREET_WORDS}) (?:des|der|dem|den|am|vom|zum|zur)(?: (?:\\d{1,2}\\. )?\\p{Lu}[\\p{L}-]+){1,3} ${HOUSE}`, 'gu'),
  },
  {
    type: 'ADDRESS',
    confidence: 0.84,
    language: 'de',
    pattern: new RegExp(`(?<!\\p{L})(?:${DE_STREET_LEADS}) (?!(?:${NOT_A_STREET})(?!\\p{L}))(?:\\p{Lu}[\\p{L}-]+ ){0,2}\\p{Lu}[\\p{L}-]+ ${HOUSE}`, 'gu'),
  },
  {
    type: 'ADDRESS',
    confidence: 0.8,
    language: 'de',
    pattern: /(?<![\d\p{L}])\d{5} \p{Lu}[\p{L}-]+(?: (?:am|an der|im|in der|ob der) \p{Lu}\p{L}+)?/gu,
  },
  {
    type: 'ADDRESS',
    confidence: 0.86,
    language: 'en',
    pattern: new RegExp(`(?<![\\w])\\d{1,5}[A-Za-z]? (?:\\p{Lu}\\p{L}+ ){1,3}(?:${EN_STREET_WORDS})(?!\\p{L})`, 'gu'),
  },
  // The number after the street, as continental letters write it: "Baker St. 221b".
  {
    type: 'ADDRESS',
    confidence: 0.84,
    language: 'any',
    pattern: new RegExp(`(?<!\\p{L})(?:\\p{Lu}\\p{L}+ ){1,3}(?:${EN_STREET_WORDS}) \\d{1,5}(?:[A-Za-z](?!\\p{L}))?(?![\\d.,]\\d)`, 'gu'),
  },
  { type: 'ADDRESS', confidence: 0.82, language: 'en', pattern: /\b[A-Z]{1,2}\d[A-Z\d]? \d[A-Z]{2}\b/g },
  { type: 'ADDRESS', confidence: 0.7, language: 'en', pattern: /\b[A-Z]{2} \d{5}(?:-\d{4})?\b/g },
  {
    type: 'TAX_ID',
    confidence: 0.95,
    language: 'de',
    pattern: /(?:Steuer-?ID|Steuer-?Identifikationsnummer|Steueridentifikationsnummer|IdNr\.?)[ \u00a0\u202f:.]*(?:Nr\.? ?)?((?:\d[ \u00a0\u202f]?){10}\d)(?!\d)/dgiu,
    group: 1,
    accept: (value) => steuerIdValid(digitsOf(value)),
  },
  { type: 'TAX_ID', confidence: 0.8, language: 'de', pattern: /(?<![\d/])\d{2,3}\/\d{3,4}\/\d{4,5}(?![\d/])/g },
  { type: 'TAX_ID', confidence: 0.93, language: 'en', pattern: /\b(?:EIN|TIN|Tax ID|Tax Identification Number)[ :#.]*(\d{2}-\d{7}|\d{9})(?!\d)/dg, group: 1 },
  { type: 'SSN', confidence: 0.9, language: 'de', pattern: /(?<!\w)\d{2}[ \u00a0\u202f]?(?:0[1-9]|[12]\d|3[01])(?:0[1-9]|1[0-2])\d{2}[ \u00a0\u202f]?[A-Z][ \u00a0\u202f]?\d{3}(?!\w)/g },
  { type: 'SSN', confidence: 0.9, language: 'en', pattern: /(?<![\d-])(?!000|666|9\d\d)\d{3}-(?!00)\d{2}-(?!0000)\d{4}(?![\d-])/g },
  {
    type: 'ID_CARD',
    confidence: 0.88,
    language: 'any',
    pattern: /(?:Personalausweis(?:nummer|-Nr\.?)?|Ausweis(?:nummer|-Nr\.?)|Reisepass(?:nummer)?|Passnummer|ID[- ]card(?: (?:no\.?|number))?|Passport(?: (?:no\.?|number))?)[ :.#(]*(?:Nr\.? ?)?([A-Z0-9]{6,10})(?![A-Za-z0-9])/dgiu,
    group: 1,
    accept: (value) => /\d/.test(value),
  },
  {
    type: 'BANK_ACCOUNT',
    confidence: 0.91,
    language: 'any',
    pattern: /(?:Kontonummer|Konto-Nr\.?|Kto\.?-?Nr\.?|Account (?:No\.?|number)|Acct\.? No\.?)[ \u00a0\u202f:.#]*(\d[\d \u00a0\u202f]{4,14}\d)(?!\d)/dgi,
    group: 1,
  },
  { type: 'BANK_ACCOUNT', confidence: 0.85, language: 'any', pattern: /\b(?:BIC|SWIFT)(?:[ -]Code)?[ :]*([A-Z]{6}[A-Z0-9]{2}(?:[A-Z0-9]{3})?)\b/dg, group: 1 },
  { type: 'BANK_ACCOUNT', confidence: 0.8, language: 'en', pattern: /\bSort code[ :]*(\d{2}-\d{2}-\d{2})\b/dgi, group: 1 },
  { type: 'CASE_NUMBER', confidence: 0.85, language: 'de', pattern: /(?<![\w/])\d{1,3} [A-Z][a-z]{0,3} \d{1,6}\/\d{2,4}(?![\w/])/g },
  {
    type: 'CASE_NUMBER',
    confidence: 0.85,
    language: 'any',
    pattern: /(?:Aktenzeichen|Az\.|Geschäftszeichen|Vorgangsnummer|Case (?:No\.?|number)|Claim (?:No\.?|number)|Reference(?: No\.?)?|Ref\.)[ :]*([A-Z0-9][A-Za-z0-9\-/.]{2,30}[A-Za-z0-9])/dgi,
    group: 1,
    accept: (value) => /\d/.test(value),
  },
  { type: 'LICENSE_PLATE', confidence: 0.85, language: 'de', pattern: /(?<![\p{L}\d-])[A-ZÄÖÜ]{1,3}-[A-Z]{1,2} ?\d{1,4}[EH]?(?![\p{L}\d])/gu },
  {
    type: 'LICENSE_PLATE',
    confidence: 0.88,
    language: 'any',
    pattern: /(?:Kennzeichen|license plate|licence plate|registration(?: number)?)[ :]*([A-ZÄÖÜ]{1,3}[ -][A-Z]{1,2} ?\d{1,4}[EH]?|[A-Z]{2}\d{2} ?[A-Z]{3})(?![\p{L}\d])/dgiu,
    group: 1,
  },
  {
    type: 'VAT_ID',
    confidence: 0.92,
    language: 'any',
    pattern: /\b(?:DE\d{9}|ATU\d{8}|FR[A-HJ-NP-Z0-9]{2}\d{9}|NL\d{9}B\d{2}|GB(?:\d{12}|\d{9})|IT\d{11}|ES[A-Z0-9]\d{7}[A-Z0-9]|BE[01]\d{9}|PL\d{10}|LU\d{8}|DK\d{8}|SE\d{12}|CHE-?\d{3}\.?\d{3}\.?\d{3})\b/g,
  },
  { type: 'VAT_ID', confidence: 0.88, language: 'de', pattern: /\bDE[ \u00a0\u202f]\d{3}[ \u00a0\u202f]\d{3}[ \u00a0\u202f]\d{3}\b/g },
  { type: 'COMPANY_REG', confidence: 0.92, language: 'de', pattern: /\bHR[AB] ?\d{1,6}(?: [A-Z]{1,2}\b)?/g },
  { type: 'COMPANY_REG', confidence: 0.8, language: 'de', pattern: /\b(?:VR|GnR|PR) \d{2,6}\b/g },
  { type: 'COMPANY_REG', confidence: 0.93, language: 'en', pattern: /(?:Company (?:No\.?|number)|Registered (?:No\.?|number))[ :]*(\d{8}|[A-Z]{2}\d{6})\b/dgi, group: 1 },
  {
    type: 'VIN',
    confidence: 0.88,
    language: 'any',
    pattern: /\b[A-HJ-NPR-Z0-9]{17}\b/g,
    accept: (value) => /\d/.test(value) && /[A-Z]/.test(value),
  },
];
