// What a finished rule import tells the person: a count line and, for problem rows, their reasons.
import type { TFunction } from "i18next";
import type { RuleImportResult } from "@/lib/api/types";

/** Reasons listed under the summary; the count line names them all. */
export const IMPORT_REASONS_SHOWN = 5;

export interface ImportSummary {
  tone: "success" | "warning";
  message: string;
  description?: string;
}

/** The translated reason, or the backend's key itself when the tables have no text for it. */
export function importReason(reasonKey: string, t: TFunction): string {
  const key = `settings.rules.importErrors.${reasonKey}`;
  const text = /^\w+$/.test(reasonKey) ? t(key, { defaultValue: "" }) : "";
  return typeof text === "string" && text !== "" ? text : reasonKey;
}

export function importSummary(result: RuleImportResult, t: TFunction): ImportSummary {
  const { imported, skipped, errors } = result;
  if (errors.length === 0) return { tone: "success", message: t("settings.rules.importDone", { imported, skipped }) };
  const lines = errors.slice(0, IMPORT_REASONS_SHOWN).map(({ row, reason_key }) => {
    const reason = importReason(reason_key, t);
    return row > 0 ? t("settings.rules.importRowError", { row, reason }) : reason;
  });
  return {
    tone: "warning",
    message: t("settings.rules.importPartial", { imported, skipped, count: errors.length }),
    description: lines.join("\n"),
  };
}
