import { ListChecks } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Checkbox } from "@/components/ui/checkbox";
import type { PiiType } from "@/lib/api/types";
import { cn } from "@/lib/cn";
import { ALL_PII_TYPES, getPiiColors } from "@/lib/pii";
import { useSettingsStore } from "@/stores/settings";
import { saveSetting } from "../saveSetting";
import { SettingsSection } from "../SettingsSection";
import { allTypesSelected, withAllToggled, withTypeTicked } from "./defaultTypes";

export function DefaultPiiTypesSection() {
  const { t } = useTranslation();
  const stored = useSettingsStore((s) => s.defaultPiiTypes);
  // The list last chosen and not yet answered: shown, and the base of the next tick, so that a tick
  // made while a save is on its way keeps the one before it.
  const pending = useSettingsStore((s) => s.pendingChanges.default_pii_types) as PiiType[] | undefined;
  const current = pending ?? stored;
  // The list the person has unticked completely: shown empty, but not saved until a type is ticked
  // again. A new list (a profile applied meanwhile) ends it.
  const [clearedList, setClearedList] = useState<readonly PiiType[] | null>(null);
  const cleared = clearedList === current;
  const shown = cleared ? [] : current;
  const shownSet = new Set(shown);

  const change = (next: PiiType[]) => {
    if (next.length === 0) {
      setClearedList(current);
      return;
    }
    setClearedList(null);
    void saveSetting("default_pii_types", next);
  };

  const everything = allTypesSelected(shown);
  return (
    <SettingsSection icon={ListChecks} title={t("settings.defaultPiiTypes")} hint={t("settings.defaultPiiTypesHint")}>
      <Button variant="ghost" size="sm" onClick={() => change(withAllToggled(shown))}>
        {t(everything ? "review.deselectAll" : "review.selectAll")}
      </Button>
      {cleared && (
        <p role="status" className="text-xs text-amber-700 dark:text-amber-400">
          {t("settings.defaultPiiTypesPickOne")}
        </p>
      )}
      {pending && !cleared && (
        <p role="status" className="text-xs text-muted-foreground">
          {t("settings.defaultPiiTypesSaving")}
        </p>
      )}
      {/* Columns as wide as the longest type name needs ("Handelsregisternummer"), as many as fit. */}
      <div className="grid grid-cols-[repeat(auto-fill,minmax(13rem,1fr))] gap-2">
        {ALL_PII_TYPES.map((type) => (
          <label key={type} className="flex cursor-pointer items-center gap-2 text-sm">
            <Checkbox
              checked={shownSet.has(type)}
              onCheckedChange={(checked) => change(withTypeTicked(shown, type, checked === true))}
            />
            <span aria-hidden className={cn("h-2.5 w-2.5 shrink-0 rounded-full border", getPiiColors(type).bg, getPiiColors(type).border)} />
            <span className="min-w-0 hyphens-auto [overflow-wrap:anywhere]">{t(`piiTypes.${type}`)}</span>
          </label>
        ))}
      </div>
    </SettingsSection>
  );
}
