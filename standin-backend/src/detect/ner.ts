import type { Finder } from './candidate.ts';
import { CITIES, FIRST_NAMES, SURNAMES } from './names.ts';

// The finders of the semantic stage: persons, organisations and places, recognised from the built-in
// name lists, forms of address and legal-form suffixes instead of a language model.

const NAME = '\\p{Lu}\\p{Ll}+(?:-\\p{Lu}\\p{Ll}+)?';
const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const words = (value: string) => value.split(/[ -]/);

// Zero-width, so that every word start is tried: "Frau Anna Schmidt" must still yield "Anna Schmidt".
const PAIR = new RegExp(`(?<!\\p{L})(?=(${NAME}(?: \\p{Lu}\\.)? ${NAME})(?!\\p{L}))`, 'dgu');
const citiesPattern = [...CITIES].sort((a, b) => b.length - a.length).map(escape).join('|');

export const NER_FINDERS: readonly Finder[] = [
  {
    type: 'PERSON',
    confidence: 0.88,
    language: 'any',
    pattern: new RegExp(`(?<!\\p{L})(?:Herrn?|Frau|Hr\\.|Fr\\.|Mr\\.?|Mrs\\.?|Ms\\.?|Miss|Dr\\.|Prof\\.)(?: (?:Dr\\.|Prof\\.))* ((?:${NAME})(?: ${NAME}){0,2})(?!\\p{L})`, 'dgu'),
    group: 1,
  },
  {
    type: 'PERSON',
    confidence: 0.96,
    language: 'any',
    pattern: PAIR,
    group: 1,
    accept: (value) => FIRST_NAMES.has(words(value)[0]!) && SURNAMES.has(value.split(' ').at(-1)!),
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
    type: 'ORGANIZATION',
    confidence: 0.86,
    language: 'de',
    pattern: /(?<!\p{L})(?:Amtsgericht|Landgericht|Oberlandesgericht|Arbeitsgericht|Sozialgericht|Verwaltungsgericht|Finanzamt|Jobcenter|Standesamt|Bezirksamt) \p{Lu}[\p{L}-]+/gu,
  },
  { type: 'ORGANIZATION', confidence: 0.8, language: 'en', pattern: /(?<!\p{L})(?:University|Bank|Hospital|Council|Court) of(?: \p{Lu}\p{L}+){1,3}/gu },
  { type: 'LOCATION', confidence: 0.8, language: 'any', pattern: new RegExp(`(?<!\\p{L})(?:${citiesPattern})(?!\\p{L})`, 'gu') },
];
