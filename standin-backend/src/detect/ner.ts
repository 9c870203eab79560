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
// The lower-case words of a name, before the surname: "Klaus von Bülow", "Jan van der Berg", "d'Arcy".
const PARTICLE = '(?:von|vom|zu|zum|zur|van|der|den|de|del|della|la|le|du|da|di|dos|ten|ter)';
// After a title a name may begin with its particles: "Herr van der Berg", "Frau von Bülow", "Ms. d'Arcy".
const LEADING_PARTICLES = `(?:${PARTICLE}${SP})*(?:[dl]['’](?=\\p{Lu}))?`;
// The surname with the particles before it, each word after a blank: " von Bülow", " d'Arcy".
const SURNAME = `(?:${SP}${PARTICLE})*${SP}(?:[dl]['’])?${NAME}`;
const CAPS = '\\p{Lu}{2,}(?:-\\p{Lu}{2,})?';
const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const words = (value: string) => value.split(/[ \u00a0\u202f-]/);
const titleCase = (word: string) => word.charAt(0) + word.slice(1).toLocaleLowerCase('de');
const surnameOf = (value: string) => value.split(/[ \u00a0\u202f]/).at(-1)!;

// A saint's name names a church, a hospital or a town, not a person: "St. Mary's Hospital", "Sankt Peter".
const NOT_AFTER_SAINT = `(?<!(?<!\\p{L})(?:St|Ste|Saint|Sankt|San|Santa|Sta)\\.?${SP})`;
// A word starts after neither a letter nor a letter's apostrophe: "Brien" of "O'Brien" is no word of
// its own, while a name in quotes ('Anna Schmidt') is one.
const WORD_START = "(?<!\\p{L}['’]?)";
// A word of a firm's name, "O'Brien" among them; a legal form ends a name rather than joining the next one.
const FIRM_WORD = "(?!(?:GmbH|AG|KG|OHG|UG|SE|Inc|Ltd|LLC|LLP|Corp|PLC)(?!\\p{L}))\\p{Lu}(?:['’]\\p{Lu})?[\\p{L}-]+";

// Zero-width, so that every word start is tried: "Frau Anna Schmidt" must still yield "Anna Schmidt".
const PAIR = new RegExp(`${WORD_START}${NOT_AFTER_SAINT}(?=(${NAME}(?:${SP}\\p{Lu}\\.)?${SURNAME})(?!\\p{L}))`, 'dgu');
const SINGLE = new RegExp(`${WORD_START}${NOT_AFTER_SAINT}\\p{Lu}\\p{Ll}+(?!\\p{L})`, 'gu');
const CAPS_PAIR = new RegExp(`(?<!\\p{L})(?=(${CAPS}${SP}${CAPS})(?!\\p{L}))`, 'dgu');
const citiesPattern = [...CITIES].sort((a, b) => b.length - a.length).map(escape).join('|');

export const NER_FINDERS: readonly Finder[] = [
  {
    type: 'PERSON',
    confidence: 0.88,
    language: 'any',
    pattern: new RegExp(
      `(?<!\\p{L})(?:Herrn?|Frau|Hr\\.|Fr\\.|Mr\\.?|Mrs\\.?|Ms\\.?|Mx\\.?|Miss|Dr\\.|Prof\\.)(?:${SP}(?:Dr\\.|Prof\\.))*${SP}(${LEADING_PARTICLES}${NAME}(?:${SURNAME}){0,2})(?!\\p{L})`,
      'dgu',
    ),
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
  { type: 'PERSON', confidence: 0.6, language: 'any', pattern: SINGLE, accept: (value) => FIRST_NAMES.has(value) },
  { type: 'PERSON', confidence: 0.55, language: 'any', pattern: SINGLE, accept: (value) => SURNAMES.has(value) },
  {
    type: 'ORGANIZATION',
    confidence: 0.88,
    language: 'any',
    pattern:
      /(?<!\p{L}['’]?)(?:(?:\p{Lu}[\p{L}'’.-]*|&) ){0,4}\p{Lu}[\p{L}'’.-]*(?: &)? (?:GmbH & Co\. KG|GmbH|AG|KG|OHG|e\. ?V\.|UG|SE|Inc\.|Ltd\.?|LLC|LLP|Corp\.?|PLC)(?!\p{L})/gu,
  },
  {
    // Partnerships named after their partners carry no legal form: "Schmidt & Partner", "Smith & Sons".
    type: 'ORGANIZATION',
    confidence: 0.87,
    language: 'any',
    pattern: new RegExp(
      `${WORD_START}${FIRM_WORD}(?:(?:,|${SP}&|${SP}und|${SP}and)${SP}${FIRM_WORD})*${SP}(?:&|und|and)${SP}(?:Partner(?:innen)?|Partners|Kollegen|Söhne|Sons|Associates|Co\\.)(?:${SP}mbB)?(?!\\p{L})`,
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
  {
    // Houses named after a saint: "St. Mary's Hospital", "Sankt Georg Klinik".
    type: 'ORGANIZATION',
    confidence: 0.8,
    language: 'any',
    pattern: new RegExp(
      `(?<!\\p{L})(?:St\\.?|Saint|Sankt)${SP}\\p{Lu}\\p{L}+(?:['’]s)?(?:${SP}\\p{Lu}\\p{L}+){0,2}?${SP}(?:Hospital|Infirmary|Clinic|Church|Cathedral|School|College|Academy|Krankenhaus|Klinik|Kirche|Schule|Stift)(?!\\p{L})`,
      'gu',
    ),
  },
  { type: 'LOCATION', confidence: 0.8, language: 'any', pattern: new RegExp(`(?<!\\p{L})(?:${citiesPattern})(?!\\p{L})`, 'gu') },
];
