import { useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { inSetupOrder } from "@/actions/setupOrder";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogFooter } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { Spinner } from "@/components/ui/spinner";
import { Switch } from "@/components/ui/switch";
import { api } from "@/lib/api/client";
import { tellUnexpectedAnswer, UnexpectedAnswerError } from "@/lib/api/shapes";
import type { DetectionRule, RuleKind, RuleType } from "@/lib/api/types";
import { cn } from "@/lib/cn";
import { RULE_EDITOR_TYPE_ORDER } from "@/lib/pii";
import { notifyRulesChanged } from "@/lib/rulesEvents";
import {
  addRuleError,
  type AddRuleError,
  ANY_TYPE_VALUE,
  canSaveRule,
  CUSTOM_TYPE_VALUE,
  EMPTY_RULE_FORM,
  isCustomType,
  LABEL_MAX_LENGTH,
  labelErrorKey,
  PATTERN_MAX_LENGTH,
  ruleRequest,
  TERM_MAX_LENGTH,
  withKind,
  type RuleForm,
} from "./ruleForm";
import { importReason } from "./importSummary";

interface AddRuleDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onCreated: (rule: DetectionRule) => void;
}

function Field({ id, label, hint, children }: { id: string; label: string; hint?: string; children: ReactNode }) {
  return (
    <div className="[&>*+*]:mt-1.5">
      <Label htmlFor={id}>{label}</Label>
      {children}
      {hint && <p className="text-xs text-muted-foreground">{hint}</p>}
    </div>
  );
}

export function AddRuleDialog({ open, onOpenChange, onCreated }: AddRuleDialogProps) {
  const { t } = useTranslation();
  const [form, setForm] = useState<RuleForm>(EMPTY_RULE_FORM);
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<AddRuleError | null>(null);
  const termField = useRef<HTMLInputElement>(null);
  const change = (patch: Partial<RuleForm>) => setForm((current) => ({ ...current, ...patch }));
  const pattern = form.ruleType === "regex";
  const labelError = labelErrorKey(form);
  const always = form.kind === "always_flag";

  // However the dialog closes, it opens empty the next time.
  const setOpen = (next: boolean) => {
    if (!next) {
      setForm(EMPTY_RULE_FORM);
      setFailure(null);
    }
    onOpenChange(next);
  };

  const save = async () => {
    if (!canSaveRule(form) || saving) return;
    setSaving(true);
    setFailure(null);
    try {
      const rule = await inSetupOrder(() => api.rules.create(ruleRequest(form)));
      onCreated(rule);
      toast.success(t("settings.rules.created"));
      setOpen(false);
    } catch (error) {
      if (error instanceof UnexpectedAnswerError) {
        // The backend made the rule and answered in a shape the page cannot read: the lists are
        // read again and show it as stored, and the dialog is done (another Save would add it twice).
        tellUnexpectedAnswer(error);
        notifyRulesChanged();
        setOpen(false);
        return;
      }
      console.error("[addRule] FAILED:", error);
      setFailure(addRuleError(error, (reason) => t(`settings.rules.importErrors.${reason}`, { defaultValue: "" }) !== ""));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <DialogContent
        title={t("settings.rules.addTitle")}
        description={t("settings.rules.addDescription")}
        onOpenAutoFocus={(event) => {
          // The term is what a person types first, even though "Match by" comes before it.
          event.preventDefault();
          termField.current?.focus();
        }}
      >
        <form
          className="[&>*+*]:mt-4"
          onSubmit={(event) => {
            event.preventDefault();
            void save();
          }}
        >
          <Field id="rule-match-by" label={t("settings.rules.ruleTypeLabel")}>
            <Select value={form.ruleType} onValueChange={(value) => change({ ruleType: value as RuleType })}>
              <SelectTrigger id="rule-match-by">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value="term">{t("settings.rules.ruleType.term")}</SelectItem>
                <SelectItem value="regex">{t("settings.rules.ruleType.regex")}</SelectItem>
              </SelectContent>
            </Select>
          </Field>
          <Field
            id="rule-term"
            label={t(pattern ? "settings.rules.pattern" : "settings.rules.term")}
            hint={pattern ? t("settings.rules.patternHint") : undefined}
          >
            <Input
              id="rule-term"
              ref={termField}
              value={form.term}
              maxLength={pattern ? PATTERN_MAX_LENGTH : TERM_MAX_LENGTH}
              placeholder={t(pattern ? "settings.rules.patternPlaceholder" : "settings.rules.termPlaceholder")}
              className={cn(pattern && "font-mono")}
              onChange={(event) => change({ term: event.target.value })}
            />
          </Field>
          <Field
            id="rule-kind"
            label={t("settings.rules.kindLabel")}
            hint={t(always ? "settings.rules.alwaysFlagHint" : "settings.rules.neverFlagHint")}
          >
            <Select value={form.kind} onValueChange={(value) => setForm((current) => withKind(current, value as RuleKind))}>
              <SelectTrigger id="rule-kind">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value="never_flag">{t("settings.rules.kind.never_flag")}</SelectItem>
                <SelectItem value="always_flag">{t("settings.rules.kind.always_flag")}</SelectItem>
              </SelectContent>
            </Select>
          </Field>
          <Field id="rule-pii-type" label={t(always ? "settings.rules.typeTarget" : "settings.rules.typeScope")}>
            <Select value={form.typeValue} onValueChange={(value) => change({ typeValue: value })}>
              <SelectTrigger id="rule-pii-type">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                {!always && <SelectItem value={ANY_TYPE_VALUE}>{t("settings.rules.anyType")}</SelectItem>}
                {RULE_EDITOR_TYPE_ORDER.map((type) => (
                  <SelectItem key={type} value={type}>
                    {t(`piiTypes.${type}`)}
                  </SelectItem>
                ))}
                {always && <SelectItem value={CUSTOM_TYPE_VALUE}>{t("settings.rules.customType")}</SelectItem>}
              </SelectContent>
            </Select>
          </Field>
          {isCustomType(form) && (
            <Field id="rule-label" label={t("settings.rules.labelField")} hint={t("settings.rules.labelHint")}>
              <Input
                id="rule-label"
                value={form.label}
                maxLength={LABEL_MAX_LENGTH}
                placeholder={t("settings.rules.labelPlaceholder")}
                className="font-mono"
                onChange={(event) => change({ label: event.target.value.toUpperCase() })}
              />
            </Field>
          )}
          <div className="flex items-center gap-2">
            <Switch
              id="rule-case"
              checked={form.caseSensitive}
              onCheckedChange={(caseSensitive) => change({ caseSensitive })}
            />
            <Label htmlFor="rule-case">{t("settings.rules.caseSensitive")}</Label>
          </div>
          {!pattern && (
            <div className="flex items-center gap-2">
              <Switch id="rule-whole-word" checked={form.wholeWord} onCheckedChange={(wholeWord) => change({ wholeWord })} />
              <Label htmlFor="rule-whole-word">{t("settings.rules.wholeWord")}</Label>
            </div>
          )}
          <p role="alert" className="min-h-5 text-sm text-destructive">
            {failure ? t(failure.key, { reason: failure.reason && importReason(failure.reason, t) }) : labelError ? t(labelError) : ""}
          </p>
          <DialogFooter>
            <Button type="button" variant="outline" onClick={() => setOpen(false)}>
              {t("common.cancel")}
            </Button>
            <Button type="submit" disabled={saving || !canSaveRule(form)}>
              {saving && <Spinner label={t("common.processing")} />}
              {t("common.save")}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
