import { Trash2 } from "lucide-react";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Switch } from "@/components/ui/switch";
import { SimpleTooltip } from "@/components/ui/tooltip";
import type { DetectionRule } from "@/lib/api/types";
import i18n from "@/i18n";

const KIND_CLASSES: Record<DetectionRule["kind"], string> = {
  never_flag: "border-green-500/60 text-green-700 dark:text-green-400",
  always_flag: "border-blue-500/60 text-blue-700 dark:text-blue-400",
};

interface RuleRowProps {
  rule: DetectionRule;
  onToggle: (rule: DetectionRule, enabled: boolean) => void;
  onDelete: (rule: DetectionRule) => void;
}

/** Field by field: the list asked again after a change brings new objects for unchanged rules. */
function sameRule(a: DetectionRule, b: DetectionRule): boolean {
  if (a === b) return true;
  const fields = Object.keys(a) as (keyof DetectionRule)[];
  return fields.length === Object.keys(b).length && fields.every((field) => a[field] === b[field]);
}

export const RuleRow = memo(
  function RuleRow({ rule, onToggle, onDelete }: RuleRowProps) {
    const { t } = useTranslation();
    const lastHit = rule.last_hit_at ? new Date(rule.last_hit_at).toLocaleDateString(i18n.language) : "";
    return (
      <div className="flex items-center gap-3 px-3 py-2">
        <div className="min-w-0 flex-1 [&>*+*]:mt-1">
          <div className="flex min-w-0 flex-wrap items-center gap-1.5">
            <span className="max-w-full truncate font-mono text-sm">{rule.term}</span>
            <Badge variant="outline" className={KIND_CLASSES[rule.kind]}>
              {t(`settings.rules.kind.${rule.kind}`)}
            </Badge>
            {rule.rule_type === "regex" && (
              <Badge variant="outline" className="border-violet-500/60 text-violet-700 dark:text-violet-400">
                {t("settings.rules.ruleType.regex")}
              </Badge>
            )}
            {rule.label ? (
              <SimpleTooltip content={t("settings.rules.customType")}>
                <Badge variant="outline" className="font-mono">{`[${rule.label}]`}</Badge>
              </SimpleTooltip>
            ) : (
              rule.pii_type && <Badge variant="outline">{t(`piiTypes.${rule.pii_type}`)}</Badge>
            )}
            {rule.case_sensitive && (
              <SimpleTooltip content={t("settings.rules.caseSensitive")}>
                <Badge variant="outline">Aa</Badge>
              </SimpleTooltip>
            )}
            {!rule.whole_word && <Badge variant="outline">{t("settings.rules.substring")}</Badge>}
          </div>
          <p className="text-xs text-muted-foreground">
            {rule.hit_count > 0 ? t("settings.rules.hits", { count: rule.hit_count, date: lastHit }) : t("settings.rules.noHits")}
          </p>
        </div>
        <Switch checked={rule.enabled} onCheckedChange={(enabled) => onToggle(rule, enabled)} aria-label={t("settings.rules.enabledToggle")} />
        <SimpleTooltip content={t("common.delete")}>
          <Button variant="ghost" size="icon" aria-label={t("common.delete")} onClick={() => onDelete(rule)}>
            <Trash2 className="h-4 w-4" aria-hidden />
          </Button>
        </SimpleTooltip>
      </div>
    );
  },
  (before, after) => before.onToggle === after.onToggle && before.onDelete === after.onDelete && sameRule(before.rule, after.rule),
);
