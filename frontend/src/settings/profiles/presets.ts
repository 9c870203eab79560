// The four built-in detection setups. They carry no rules: applying one switches every rule off.
import type { DetectionDepth, DetectionLanguage, PiiType } from "@/lib/api/types";

export type PresetId = "legal" | "medical" | "hr" | "financial";

export interface Preset {
  id: PresetId;
  piiTypes: readonly PiiType[];
  threshold: number;
  detectionLanguage: DetectionLanguage;
  detectionDepth: DetectionDepth;
}

function preset(id: PresetId, piiTypes: readonly PiiType[]): Preset {
  return { id, piiTypes, threshold: 0.5, detectionLanguage: "both", detectionDepth: "thorough" };
}

export const PRESETS: readonly Preset[] = [
  preset("legal", [
    "PERSON",
    "ORGANIZATION",
    "ADDRESS",
    "LOCATION",
    "DATE",
    "EMAIL",
    "PHONE",
    "IBAN",
    "BANK_ACCOUNT",
    "TAX_ID",
    "VAT_ID",
    "COMPANY_REG",
    "ID_CARD",
    "URL",
    "CASE_NUMBER",
    "LICENSE_PLATE",
    "VIN",
    "OTHER",
  ]),
  preset("medical", ["PERSON", "ADDRESS", "LOCATION", "DATE", "PHONE", "EMAIL", "SSN", "ID_CARD", "ORGANIZATION", "OTHER"]),
  preset("hr", [
    "PERSON",
    "EMAIL",
    "PHONE",
    "ADDRESS",
    "DATE",
    "TAX_ID",
    "SSN",
    "IBAN",
    "BANK_ACCOUNT",
    "ID_CARD",
    "ORGANIZATION",
    "LOCATION",
    "OTHER",
  ]),
  preset("financial", [
    "PERSON",
    "ORGANIZATION",
    "IBAN",
    "BANK_ACCOUNT",
    "CREDIT_CARD",
    "TAX_ID",
    "VAT_ID",
    "COMPANY_REG",
    "ADDRESS",
    "EMAIL",
    "PHONE",
    "DATE",
    "ID_CARD",
    "OTHER",
  ]),
];

export const PRESET_VALUE_PREFIX = "preset:";
export const CUSTOM_SETUP_VALUE = "__custom__";
/**
 * The select's value while the setup drifted from the profile it names: no entry of the list, so
 * choosing that profile again is a change of value and applies it again.
 */
export const DRIFTED_SETUP_VALUE = "__drifted__";

export function presetNameKey(id: PresetId): string {
  return `presets.${id}.name`;
}

export function presetOfValue(value: string): Preset | undefined {
  if (!value.startsWith(PRESET_VALUE_PREFIX)) return undefined;
  return PRESETS.find((p) => p.id === value.slice(PRESET_VALUE_PREFIX.length));
}
