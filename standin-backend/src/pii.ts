// The 21 PII type codes in their canonical order, and the word each one uses in placeholders.
export const ALL_PII_TYPES = [
  'PERSON',
  'EMAIL',
  'PHONE',
  'IBAN',
  'BANK_ACCOUNT',
  'CREDIT_CARD',
  'TAX_ID',
  'SSN',
  'ID_CARD',
  'IP_ADDRESS',
  'DATE',
  'ADDRESS',
  'ORGANIZATION',
  'LOCATION',
  'URL',
  'CASE_NUMBER',
  'LICENSE_PLATE',
  'VAT_ID',
  'COMPANY_REG',
  'VIN',
  'OTHER',
] as const;

export type PiiCode = (typeof ALL_PII_TYPES)[number];

const PII_SET: ReadonlySet<string> = new Set(ALL_PII_TYPES);

export function isPiiType(value: unknown): value is PiiCode {
  return typeof value === 'string' && PII_SET.has(value);
}

const PLACEHOLDER_WORDS: Partial<Record<PiiCode, string>> = {
  ID_CARD: 'ID',
  IP_ADDRESS: 'IP',
  ORGANIZATION: 'ORG',
  CASE_NUMBER: 'CASE',
  LICENSE_PLATE: 'PLATE',
  VAT_ID: 'VAT',
};

export function placeholderWord(type: PiiCode): string {
  return PLACEHOLDER_WORDS[type] ?? type;
}

/** The type whose placeholders use this word; a custom label's word is OTHER's. */
export function piiTypeOfWord(word: string): PiiCode {
  return ALL_PII_TYPES.find((type) => placeholderWord(type) === word) ?? 'OTHER';
}

/** Placeholders as they appear in anonymized text: [LABEL_n]. */
export const PLACEHOLDER_PATTERN = /\[[A-Z][A-Z_]*_\d+\]/g;

const UMLAUTS: Record<string, string> = { Ä: 'AE', Ö: 'OE', Ü: 'UE', ẞ: 'SS', ß: 'SS' };

/** A custom type name in its stored form: upper case, German umlauts spelled out. */
export function normaliseLabel(raw: string): string {
  return raw
    .trim()
    .toUpperCase()
    .replace(/[ÄÖÜẞß]/g, (ch) => UMLAUTS[ch] ?? ch);
}

export type LabelProblem = 'bad_label' | 'label_reserved';

/**
 * Checks a normalised custom type name: 2 to 24 letters and underscores, starting with a letter as
 * the placeholder pattern needs ([_X_1] would never be restored), and not a built-in word.
 */
export function labelProblem(label: string): LabelProblem | null {
  if (!/^[A-Z][A-Z_]{1,23}$/.test(label)) return 'bad_label';
  if (PII_SET.has(label) || Object.values(PLACEHOLDER_WORDS).includes(label)) return 'label_reserved';
  return null;
}
