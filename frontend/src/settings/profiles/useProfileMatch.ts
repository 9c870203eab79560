import { useTranslation } from "react-i18next";
import type { DetectionProfile, DetectionRule, PiiType } from "@/lib/api/types";
import { shownSettings, typesCleared, useSettingsStore } from "@/stores/settings";
import { useProfileAnchorStore } from "./profileAnchor";
import { enabledRuleIds } from "./profileActions";
import { resolveProfileMatch, type ProfileMatch } from "./profileMatch";
import { presetNameKey, presetOfValue } from "./presets";

export interface ShownProfileMatch extends ProfileMatch {
  /** What the select shows: a preset's name, "Custom", or a profile's name, marked when it drifted. */
  shownText: string;
}

const NO_TYPES: readonly string[] = [];

export function useProfileMatch(profiles: readonly DetectionProfile[], rules: readonly DetectionRule[]): ShownProfileMatch {
  const { t } = useTranslation();
  // A choice still on its way to the backend already counts: the select names what the screen shows.
  const piiTypes = useSettingsStore((s) => (typesCleared(s) ? NO_TYPES : shownSettings(s).defaultPiiTypes)) as PiiType[];
  const threshold = useSettingsStore((s) => shownSettings(s).defaultThreshold);
  const detectionLanguage = useSettingsStore((s) => shownSettings(s).detectionLanguage);
  const detectionDepth = useSettingsStore((s) => shownSettings(s).detectionDepth);
  const anchoredId = useProfileAnchorStore((s) => s.anchoredId);
  const custom = t("settings.profiles.customSetup");
  const match = resolveProfileMatch(
    { piiTypes, threshold, detectionLanguage, detectionDepth, ruleIds: enabledRuleIds(rules) },
    profiles,
    anchoredId,
    custom,
  );
  const preset = presetOfValue(match.value);
  let shownText = match.label;
  if (preset) shownText = t(presetNameKey(preset.id));
  else if (match.drifted) shownText = `${match.label} · ${t("settings.profiles.modified")}`;
  return { ...match, shownText };
}
