import { ListChecks } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Checkbox } from "@/components/ui/checkbox";
import type { PiiType } from "@/lib/api/types";
import { cn } from "@/lib/cn";
import { ALL_PII_TYPES, getPiiColors } from "@/lib/pii";
import { shownSettings, typesCleared, useSettingsStore } from "@/stores/settings";
import { saveSetting } from "../saveSetting";
import { SettingsSection } from "../SettingsSection";
import { allTypesSelected, withAllToggled, withTypeTicked } from "./defaultTypes";

export function DefaultPiiTypesSection() {
  const { t } = useTranslation();
  // The list last chosen and not yet answered is shown and is the base of the next tick, so that a
  // tick made while a save is on its way keeps the one before it.
  const current = useSettingsStore((s) => shownSettings(s).defaultPiiTypes) as PiiType[];
  const pending = useSettingsStore((s) => s.pendingChanges.default_pii_types !== undefined);
  // An emptied list is shown empty, but not saved until a type is ticked again; a profile saved
  // meanwhile is refused rather than given a list the screen does not show.
  const cleared = useSettingsStore(typesCleared);
  const shown = cleared ? [] : current;
  const shownSet = new Set(shown);

  const change = (next: PiiType[]) => {
    const store = useSettingsStore.getState();
    if (next.length === 0) {
      store._setTypesClearedFrom(current);
      return;
    }
    store._setTypesClearedFrom(null);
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
