// The catalogue of PII types and the presentation rules shared by the review views. The colour
// classes are written out in full, never assembled from parts, so that the style-sheet build sees
// every one of them.
import type { Detection, PiiType } from "@/lib/api/types";

export const ALL_PII_TYPES: readonly PiiType[] = [
  "PERSON",
  "EMAIL",
  "PHONE",
  "IBAN",
  "BANK_ACCOUNT",
  "CREDIT_CARD",
  "TAX_ID",
  "SSN",
  "ID_CARD",
  "IP_ADDRESS",
  "DATE",
  "ADDRESS",
  "ORGANIZATION",
  "LOCATION",
  "URL",
  "CASE_NUMBER",
  "LICENSE_PLATE",
  "VAT_ID",
  "COMPANY_REG",
  "VIN",
  "OTHER",
];

export const RULE_EDITOR_TYPE_ORDER: readonly PiiType[] = [
  "PERSON",
  "EMAIL",
  "PHONE",
  "ADDRESS",
  ...ALL_PII_TYPES.filter((type) => !["PERSON", "EMAIL", "PHONE", "ADDRESS"].includes(type)),
];

export interface ReclassifyGroup {
  headingKey: string;
  types: readonly PiiType[];
}

export const RECLASSIFY_GROUPS: readonly ReclassifyGroup[] = [
  { headingKey: "review.personContact", types: ["PERSON", "EMAIL", "PHONE", "ADDRESS"] },
  {
    headingKey: "review.identityFinance",
    types: ["IBAN", "BANK_ACCOUNT", "CREDIT_CARD", "TAX_ID", "VAT_ID", "SSN", "ID_CARD", "LICENSE_PLATE", "VIN"],
  },
  {
    headingKey: "review.entityContext",
    types: ["ORGANIZATION", "COMPANY_REG", "LOCATION", "DATE", "IP_ADDRESS", "URL", "CASE_NUMBER", "OTHER"],
  },
];

export interface PiiColorClasses {
  bg: string;
  border: string;
  text: string;
}

const PII_COLORS: Record<string, PiiColorClasses> = {
  PERSON: {
    bg: "bg-blue-100 dark:bg-blue-900/40",
    border: "border-blue-400 dark:border-blue-500",
    text: "text-blue-900 dark:text-blue-200",
  },
  EMAIL: {
    bg: "bg-cyan-100 dark:bg-cyan-900/40",
    border: "border-cyan-400 dark:border-cyan-500",
    text: "text-cyan-900 dark:text-cyan-200",
  },
  PHONE: {
    bg: "bg-teal-100 dark:bg-teal-900/40",
    border: "border-teal-400 dark:border-teal-500",
    text: "text-teal-900 dark:text-teal-200",
  },
  ADDRESS: {
    bg: "bg-emerald-100 dark:bg-emerald-900/40",
    border: "border-emerald-400 dark:border-emerald-500",
    text: "text-emerald-900 dark:text-emerald-200",
  },
  IBAN: {
    bg: "bg-amber-100 dark:bg-amber-900/40",
    border: "border-amber-400 dark:border-amber-500",
    text: "text-amber-900 dark:text-amber-200",
  },
  BANK_ACCOUNT: {
    bg: "bg-amber-200 dark:bg-amber-800/50",
    border: "border-amber-600 dark:border-amber-400",
    text: "text-amber-950 dark:text-amber-100",
  },
  TAX_ID: {
    bg: "bg-orange-100 dark:bg-orange-900/40",
    border: "border-orange-400 dark:border-orange-500",
    text: "text-orange-900 dark:text-orange-200",
  },
  CREDIT_CARD: {
    bg: "bg-yellow-100 dark:bg-yellow-900/40",
    border: "border-yellow-500 dark:border-yellow-500",
    text: "text-yellow-900 dark:text-yellow-200",
  },
  SSN: {
    bg: "bg-red-100 dark:bg-red-900/40",
    border: "border-red-400 dark:border-red-500",
    text: "text-red-900 dark:text-red-200",
  },
  ID_CARD: {
    bg: "bg-rose-100 dark:bg-rose-900/40",
    border: "border-rose-400 dark:border-rose-500",
    text: "text-rose-900 dark:text-rose-200",
  },
  ORGANIZATION: {
    bg: "bg-purple-100 dark:bg-purple-900/40",
    border: "border-purple-400 dark:border-purple-500",
    text: "text-purple-900 dark:text-purple-200",
  },
  LOCATION: {
    bg: "bg-gray-100 dark:bg-gray-700/40",
    border: "border-gray-400 dark:border-gray-500",
    text: "text-gray-900 dark:text-gray-200",
  },
  DATE: {
    bg: "bg-violet-100 dark:bg-violet-900/40",
    border: "border-violet-400 dark:border-violet-500",
    text: "text-violet-900 dark:text-violet-200",
  },
  IP_ADDRESS: {
    bg: "bg-fuchsia-100 dark:bg-fuchsia-900/40",
    border: "border-fuchsia-400 dark:border-fuchsia-500",
    text: "text-fuchsia-900 dark:text-fuchsia-200",
  },
  URL: {
    bg: "bg-indigo-100 dark:bg-indigo-900/40",
    border: "border-indigo-400 dark:border-indigo-500",
    text: "text-indigo-900 dark:text-indigo-200",
  },
  CASE_NUMBER: {
    bg: "bg-sky-100 dark:bg-sky-900/40",
    border: "border-sky-400 dark:border-sky-500",
    text: "text-sky-900 dark:text-sky-200",
  },
  LICENSE_PLATE: {
    bg: "bg-lime-100 dark:bg-lime-900/40",
    border: "border-lime-500 dark:border-lime-500",
    text: "text-lime-900 dark:text-lime-200",
  },
  VAT_ID: {
    bg: "bg-pink-100 dark:bg-pink-900/40",
    border: "border-pink-400 dark:border-pink-500",
    text: "text-pink-900 dark:text-pink-200",
  },
  COMPANY_REG: {
    bg: "bg-stone-200 dark:bg-stone-700/40",
    border: "border-stone-400 dark:border-stone-500",
    text: "text-stone-900 dark:text-stone-200",
  },
  VIN: {
    bg: "bg-green-100 dark:bg-green-900/40",
    border: "border-green-500 dark:border-green-500",
    text: "text-green-900 dark:text-green-200",
  },
  OTHER: {
    bg: "bg-slate-100 dark:bg-slate-700/40",
    border: "border-slate-400 dark:border-slate-500",
    text: "text-slate-900 dark:text-slate-200",
  },
};

export const CUSTOM_LABEL_DOT_CLASSES =
  "bg-slate-200 border border-slate-400 dark:bg-slate-700 dark:border-slate-500";

// Own properties only: a code such as "constructor" must not reach Object.prototype.
export function getPiiColors(type: PiiType): PiiColorClasses {
  return Object.hasOwn(PII_COLORS, type) ? PII_COLORS[type] : PII_COLORS.OTHER;
}

export type ConfidenceBand = "high" | "medium" | "low";

export const CONFIDENCE_BANDS: Record<ConfidenceBand, { labelKey: string; textClasses: string }> = {
  high: { labelKey: "review.confidenceHigh", textClasses: "text-green-700 dark:text-green-400" },
  medium: { labelKey: "review.confidenceMedium", textClasses: "text-amber-700 dark:text-amber-400" },
  low: { labelKey: "review.confidenceLow", textClasses: "text-red-600 dark:text-red-400" },
};

// The band reads the raw value, so 0.899 is Medium although it shows as "90%".
export function confidenceBand(confidence: number): ConfidenceBand {
  if (confidence >= 0.9) return "high";
  if (confidence >= 0.6) return "medium";
  return "low";
}

export function confidenceTextColor(confidence: number): string {
  return CONFIDENCE_BANDS[confidenceBand(confidence)].textClasses;
}

export function confidencePercent(confidence: number): string {
  return `${Math.round(confidence * 100)}%`;
}

const SOURCE_LABEL_KEYS: Record<string, string> = {
  pattern: "review.sourcePattern",
  ner: "review.sourceNer",
  slm: "review.sourceSlm",
  manual: "review.sourceManual",
  rule: "review.sourceRule",
};

export function formatSources(source: string, t: (key: string) => string): string {
  const labels = source
    .split(",")
    .map((code) => code.trim())
    .filter((code) => code !== "")
    .map((code) => (Object.hasOwn(SOURCE_LABEL_KEYS, code) ? t(SOURCE_LABEL_KEYS[code]) : code));
  return [...new Set(labels)].join(" · ");
}

// Parsed once per record object; a record replaced in the store is a new object and is read again.
const customLabelCache = new WeakMap<Detection, string | undefined>();

export function getCustomLabel(detection: Detection): string | undefined {
  if (customLabelCache.has(detection)) return customLabelCache.get(detection);
  const label = parseCustomLabel(detection.metadata_json);
  customLabelCache.set(detection, label);
  return label;
}

function parseCustomLabel(metadataJson: string | undefined): string | undefined {
  if (!metadataJson) return undefined;
  try {
    const metadata: unknown = JSON.parse(metadataJson);
    if (typeof metadata !== "object" || metadata === null || Array.isArray(metadata)) return undefined;
    const label = (metadata as Record<string, unknown>).custom_label;
    return typeof label === "string" ? label : undefined;
  } catch {
    return undefined;
  }
}
