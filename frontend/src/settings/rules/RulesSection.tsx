import { Download, Filter, Plus, Upload } from "lucide-react";
import { useCallback, useRef, useState, type ChangeEvent } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import type { DetectionRule } from "@/lib/api/types";
import { notifyRulesChanged } from "@/lib/rulesEvents";
import { SettingsSection } from "../SettingsSection";
import { AddRuleDialog } from "./AddRuleDialog";
import { deleteRule, exportRules, importRules } from "./ruleActions";
import { RuleList } from "./RuleList";
import { useRules } from "./useRules";

export function RulesSection() {
  const { t } = useTranslation();
  const list = useRules();
  const [adding, setAdding] = useState(false);
  const [addedId, setAddedId] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const whileBusy = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  const onFileChosen = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Emptied at once, so that choosing the same file again starts another import.
    event.target.value = "";
    if (file) void whileBusy(() => importRules(file));
  };

  const { rules, loadState, toggleRule, removeRule } = list;
  const onDelete = useCallback(
    (rule: DetectionRule) => void deleteRule(rule).then((deleted) => deleted && removeRule(rule.id)),
    [removeRule],
  );
  return (
    <SettingsSection icon={Filter} title={t("settings.rules.title")} hint={t("settings.rules.hint")}>
      {loadState === "failed" && (
        <div role="alert" className="flex items-center gap-3 text-sm text-destructive">
          {t("settings.rules.loadFailed")}
          <Button variant="outline" size="sm" onClick={() => void list.reload()}>
            {t("startup.retry")}
          </Button>
        </div>
      )}
      {loadState === "loaded" && rules.length === 0 && (
        <p className="text-sm text-muted-foreground">{t("settings.rules.empty")}</p>
      )}
      {rules.length > 0 && <RuleList rules={rules} onToggle={toggleRule} onDelete={onDelete} revealId={addedId} />}
      <div className="flex flex-wrap gap-2">
        <Button variant="outline" size="sm" onClick={() => setAdding(true)}>
          <Plus className="h-4 w-4" aria-hidden />
          {t("settings.rules.add")}
        </Button>
        <Button variant="outline" size="sm" disabled={busy} onClick={() => fileInput.current?.click()}>
          {busy ? <Spinner label={t("common.processing")} /> : <Upload className="h-4 w-4" aria-hidden />}
          {t("settings.rules.import")}
        </Button>
        <Button
          variant="outline"
          size="sm"
          disabled={busy || (loadState !== "failed" && rules.length === 0)}
          onClick={() => void whileBusy(exportRules)}
        >
          <Download className="h-4 w-4" aria-hidden />
          {t("settings.rules.export")}
        </Button>
        <input ref={fileInput} type="file" accept=".csv,text/csv" hidden onChange={onFileChosen} />
      </div>
      <p className="text-xs text-muted-foreground">{t("settings.rules.nextRunHint")}</p>
      <AddRuleDialog
        open={adding}
        onOpenChange={setAdding}
        onCreated={(rule) => {
          list.appendRule(rule);
          setAddedId(rule.id);
          notifyRulesChanged();
        }}
      />
    </SettingsSection>
  );
}
