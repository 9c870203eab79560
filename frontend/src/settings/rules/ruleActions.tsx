// What the rule list's controls do, each ending in its toast and, after a change, the page-wide
// rules-changed event.
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { inSetupOrder } from "@/actions/setupOrder";
import i18n from "@/i18n";
import { api, ApiError } from "@/lib/api/client";
import { tellUnexpectedAnswer, UnexpectedAnswerError } from "@/lib/api/shapes";
import type { DetectionRule, RuleImportResult } from "@/lib/api/types";
import { downloadBlob } from "@/lib/download";
import { exportLanguage } from "@/lib/exportLanguage";
import { notifyRulesChanged } from "@/lib/rulesEvents";
import { confirmDialog } from "@/lib/shell";
import { importSummary } from "./importSummary";

const EXPORT_FILE_NAME = "quelda_rules.csv";
const IMPORT_WARNING_DURATION_MS = 10_000;

/** The updated rule, or null when the switch failed and the row keeps its state. */
export async function setRuleEnabled(rule: DetectionRule, enabled: boolean): Promise<DetectionRule | null> {
  try {
    const updated = await inSetupOrder(() => api.rules.update(rule.id, { enabled }));
    notifyRulesChanged();
    return updated;
  } catch (error) {
    // An answer the page cannot read still came from a backend that switched the rule: the lists
    // are read again, so that no rule is shown on while it does not run (or the other way round).
    if (error instanceof UnexpectedAnswerError) {
      tellUnexpectedAnswer(error);
      notifyRulesChanged();
    } else {
      toast.error(i18n.t("settings.rules.switchFailed"));
    }
    return null;
  }
}

/** Whether the rule is gone; nothing is sent unless the person says yes to the question. */
export async function deleteRule(rule: DetectionRule): Promise<boolean> {
  if (!(await confirmDialog(i18n.t("settings.rules.deleteConfirm", { term: rule.term })))) return false;
  try {
    await inSetupOrder(() => api.rules.remove(rule.id));
  } catch {
    toast.error(i18n.t("settings.rules.deleteFailed"));
    return false;
  }
  notifyRulesChanged();
  toast.success(i18n.t("settings.rules.deleted"));
  return true;
}

export async function exportRules(): Promise<void> {
  try {
    await downloadBlob(await api.rules.exportCsv(exportLanguage()), EXPORT_FILE_NAME);
    toast.success(i18n.t("settings.rules.exported"));
  } catch {
    toast.error(i18n.t("settings.rules.exportFailed"));
  }
}

/** Imports the file; every open rule list reloads on the event that follows. */
export async function importRules(file: File): Promise<void> {
  let result: RuleImportResult;
  try {
    result = await inSetupOrder(() => api.rules.importCsv(file));
  } catch (error) {
    const tooLarge = error instanceof ApiError && error.code === "RULE_IMPORT_TOO_LARGE";
    toast.error(i18n.t(tooLarge ? "settings.rules.importTooLarge" : "settings.rules.importFailed"));
    return;
  }
  notifyRulesChanged();
  if (importSummary(result, i18n.t).tone === "success") {
    toast.success(<ImportSummaryText result={result} part="message" />);
    return;
  }
  toast.warning(<ImportSummaryText result={result} part="message" />, {
    duration: IMPORT_WARNING_DURATION_MS,
    description: <ImportSummaryText result={result} part="description" />,
  });
}

// The summary is written as it is drawn, so a toast on screen follows a change of language whole:
// its reasons are texts of their own inside the row lines, which no rewriting of the finished
// sentence would find.
function ImportSummaryText({ result, part }: { result: RuleImportResult; part: "message" | "description" }) {
  const { t } = useTranslation();
  const summary = importSummary(result, t);
  return part === "message" ? summary.message : <span className="whitespace-pre-line">{summary.description}</span>;
}
