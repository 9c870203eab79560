import type { Finder } from './candidate.ts';
import { CITIES, FIRST_NAMES, SURNAMES } from './names.ts';

// The finders of the semantic stage: persons, organisations and places, recognised from the built-in
// name lists, forms of address and legal-form suffixes instead of a language model.

// The blanks between the parts of a name: a plain space, or the non-breaking spaces that word
// processors put between a first name and a surname.
const SP = '[ \\u00A0\\u202F]';
// One word of a name: "Meyer", and also "O'Brien", "McDonald" and "MacArthur".
const PART = "\\p{Lu}(?:['’]\\p{Lu})?\\p{Ll}+(?:\\p{Lu}\\p{Ll}+)?";
const NAME = `${PART}(?:-${PART})?`;
// The lower-case words between a first name and a surname: "Klaus von Bülow", "Jan van der Berg".
const PARTICLES = `(?:${SP}(?:von|vom|zu|zum|zur|van|der|den|de|del|la|le|du|da|di|dos|ten|ter))*`;
const CAPS = '\\p{Lu}{2,}(?:-\\p{Lu}{2,})?';
const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const words = (value: string) => value.split(/[ \u00a0\u202f-]/);
const titleCase = (word: string) => word.charAt(0) + word.slice(1).toLocaleLowerCase('de');
const surnameOf = (value: string) => value.split(/[ \u00a0\u202f]/).at(-1)!;

// Zero-width, so that every word start is tried: "Frau Anna Schmidt" must still yield "Anna Schmidt".
const PAIR = new RegExp(`(?<!\\p{L})(?=(${NAME}(?:${SP}\\p{Lu}\\.)?${PARTICLES}${SP}${NAME})(?!\\p{L}))`, 'dgu');
const CAPS_PAIR = new RegExp(`(?<!\\p{L})(?=(${CAPS}${SP}${CAPS})(?!\\p{L}))`, 'dgu');
const citiesPattern = [...CITIES].sort((a, b) => b.length - a.length).map(escape).join('|');

export const NER_FINDERS: readonly Finder[] = [
  {
    type: 'PERSON',
    confidence: 0.88,
    language: 'any',
    pattern: new RegExp(`(?<!\\p{L})(?:Herrn?|Frau|Hr\\.|Fr\\.|Mr\\.?|Mrs\\.?|Ms\\.?|Miss|Dr\\.|Prof\\.)(?:${SP}(?:Dr\\.|Prof\\.))*${SP}(${NAME}(?:${PARTICLES}${SP}${NAME}){0,2})(?!\\p{L})`, 'dgu'),
    group: 1,
  },
  {
    type: 'PERSON',
    confidence: 0.96,
    language: 'any',
    pattern: PAIR,
    group: 1,
    accept: (value) => FIRST_NAMES.has(words(value)[0]!) && SURNAMES.has(surnameOf(value)),
  },
  {
    type: 'PERSON',
    confidence: 0.9,
    language: 'any',
    pattern: CAPS_PAIR,
    group: 1,
    accept: (value) => FIRST_NAMES.has(titleCase(words(value)[0]!)) && SURNAMES.has(titleCase(surnameOf(value))),
  },
  {
    type: 'PERSON',
    confidence: 0.92,
    language: 'any',
    pattern: PAIR,
    group: 1,
    accept: (value) => FIRST_NAMES.has(words(value)[0]!),
  },
  { type: 'PERSON', confidence: 0.6, language: 'any', pattern: /(?<!\p{L})\p{Lu}\p{Ll}+(?!\p{L})/gu, accept: (value) => FIRST_NAMES.has(value) },
  { type: 'PERSON', confidence: 0.55, language: 'any', pattern: /(?<!\p{L})\p{Lu}\p{Ll}+(?!\p{L})/gu, accept: (value) => SURNAMES.has(value) },
  {
    type: 'ORGANIZATION',
    confidence: 0.88,
    language: 'any',
    pattern:
      /(?<!\p{L})(?:(?:\p{Lu}[\p{L}.-]*|&) ){0,4}\p{Lu}[\p{L}.-]*(?: &)? (?:GmbH & Co\. KG|GmbH|AG|KG|OHG|e\. ?V\.|UG|SE|Inc\.|Ltd\.?|LLC|LLP|Corp\.?|PLC)(?!\p{L})/gu,
  },
  {
    // Partnerships named after their partners carry no legal form: "Schmidt & Partner", "Smith & Sons".
    type: 'ORGANIZATION',
    confidence: 0.87,
    language: 'any',
    pattern: new RegExp(
      `(?<!\\p{L})\\p{Lu}[\\p{L}-]+(?:(?:,|${SP}&|${SP}und|${SP}and)${SP}\\p{Lu}[\\p{L}-]+)*${SP}(?:&|und|and)${SP}(?:Partner(?:innen)?|Partners|Kollegen|Söhne|Sons|Associates|Co\\.)(?:${SP}mbB)?(?!\\p{L})`,
      'gu',
    ),
  },
  {
    type: 'ORGANIZATION',
    confidence: 0.86,
    language: 'de',
    pattern: /(?<!\p{L})(?:Amtsgericht|Landgericht|Oberlandesgericht|Arbeitsgericht|Sozialgericht|Verwaltungsgericht|Finanzamt|Jobcenter|Standesamt|Bezirksamt) \p{Lu}[\p{L}-]+/gu,
  },
  { type: 'ORGANIZATION', confidence: 0.8, language: 'en', pattern: /(?<!\p{L})(?:University|Bank|Hospital|Council|Court) of(?: \p{Lu}\p{L}+){1,3}/gu },
  { type: 'LOCATION', confidence: 0.8, language: 'any', pattern: new RegExp(`(?<!\\p{L})(?:${citiesPattern})(?!\\p{L})`, 'gu') },
];
