// Applying and saving detection setups. The backend stores an applied setup as the detection
// settings and the enabled rules; the page then reloads the settings and moves the open review along.
import { toast } from "sonner";
import { applySettingsSetup } from "@/actions/settings";
import { inSetupOrder } from "@/actions/setupOrder";
import i18n from "@/i18n";
import { api, ApiError } from "@/lib/api/client";
import type {
  DetectionProfile,
  DetectionRule,
  PiiType,
  PresetApplyResult,
  ProfileApplyResult,
  ProfileCreateRequest,
} from "@/lib/api/types";
import { notifyRulesChanged } from "@/lib/rulesEvents";
import { confirmDialog } from "@/lib/shell";
import { useDetectionStore } from "@/stores/detection";
import { shownSettings, typesCleared, useSettingsStore, type SettingKey, type SettingValue } from "@/stores/settings";
import { useProfileAnchorStore } from "./profileAnchor";
import { presetNameKey, presetOfValue, CUSTOM_SETUP_VALUE, type Preset } from "./presets";

export function syncReviewToSetup(types: readonly PiiType[], threshold: number): void {
  const review = useDetectionStore.getState();
  review.setConfidenceThreshold(threshold);
  review.setEnabledTypes([...types]);
}

/** The settings a setup stores when it is applied, as the settings' pending values. */
function setupSettings(types: readonly PiiType[], threshold: number, language: string, depth: string): Partial<Record<SettingKey, SettingValue>> {
  return { default_pii_types: [...types], default_threshold: String(threshold), detection_language: language, detection_depth: depth };
}

export async function applyPreset(preset: Preset): Promise<PresetApplyResult> {
  const result = await applySettingsSetup(
    setupSettings(preset.piiTypes, preset.threshold, preset.detectionLanguage, preset.detectionDepth),
    () => api.profiles.applyPreset([...preset.piiTypes], preset.threshold, preset.detectionLanguage, preset.detectionDepth),
  );
  syncReviewToSetup(preset.piiTypes, preset.threshold);
  notifyRulesChanged();
  return result;
}

export async function applyProfile(profile: DetectionProfile): Promise<ProfileApplyResult> {
  const result = await applySettingsSetup(
    setupSettings(profile.pii_types, profile.threshold, profile.detection_language, profile.detection_depth),
    () => api.profiles.apply(profile.id),
  );
  syncReviewToSetup(profile.pii_types, profile.threshold);
  notifyRulesChanged();
  return result;
}

export function enabledRuleIds(rules: readonly DetectionRule[]): string[] {
  return rules.filter((rule) => rule.enabled).map((rule) => rule.id);
}

/** Refused when the screen shows no default type: a profile would store what it does not show. */
export class NoTypesShown extends Error {
  constructor() {
    super("no default type is ticked");
    this.name = "NoTypesShown";
  }
}

/**
 * The setup the screen shows under a name, choices still on their way included; the rules are
 * asked again (after every rule change made before) so the enabled ones are fresh.
 */
export async function savedSetup(name: string, loadedRules: readonly DetectionRule[]): Promise<ProfileCreateRequest> {
  if (typesCleared(useSettingsStore.getState())) throw new NoTypesShown();
  let rules = loadedRules;
  try {
    rules = (await inSetupOrder(() => api.rules.list())).rules;
  } catch {
    // The last loaded list is the best knowledge there is.
  }
  const settings = shownSettings(useSettingsStore.getState());
  return {
    name,
    pii_types: [...settings.defaultPiiTypes] as PiiType[],
    threshold: settings.defaultThreshold,
    detection_language: settings.detectionLanguage,
    detection_depth: settings.detectionDepth,
    rule_ids: enabledRuleIds(rules),
  };
}

/**
 * A preset switches every rule off. Always-flag rules often carry a client's names, and switching
 * them off silently would let later anonymisations leak them, so that needs a yes first.
 */
async function presetMayDisableRules(preset: Preset, loadedRules: readonly DetectionRule[]): Promise<boolean> {
  let rules = loadedRules;
  try {
    rules = (await inSetupOrder(() => api.rules.list())).rules;
  } catch {
    // Decide on the last loaded list.
  }
  const count = rules.filter((rule) => rule.enabled && rule.kind === "always_flag").length;
  if (count === 0) return true;
  const name = i18n.t(presetNameKey(preset.id));
  return confirmDialog(i18n.t("settings.profiles.presetDisablesAlwaysFlag", { name, count }));
}

/**
 * What choosing an entry of either profile select does. Gives whether a setup was applied.
 * `rules` is the control's last loaded rule list.
 */
export async function applySelectValue(
  value: string,
  profiles: readonly DetectionProfile[],
  rules: readonly DetectionRule[],
): Promise<boolean> {
  if (value === CUSTOM_SETUP_VALUE) return false;
  const preset = presetOfValue(value);
  try {
    if (preset) {
      if (!(await presetMayDisableRules(preset, rules))) return false;
      const result = await applyPreset(preset);
      useProfileAnchorStore.getState().setAnchoredId(null);
      toast.success(i18n.t("settings.profiles.applied", { name: i18n.t(presetNameKey(preset.id)) }));
      if (result.rules_disabled > 0) {
        toast.info(i18n.t("settings.profiles.presetRulesDisabled", { count: result.rules_disabled }));
      }
      return true;
    }
    const profile = profiles.find((p) => p.id === value);
    if (!profile) return false;
    const result = await applyProfile(profile);
    useProfileAnchorStore.getState().setAnchoredId(profile.id);
    toast.success(i18n.t("settings.profiles.applied", { name: profile.name }));
    if (result.missing_rule_ids.length > 0) {
      toast.info(i18n.t("settings.profiles.missingRules", { count: result.missing_rule_ids.length }));
    }
    return true;
  } catch {
    toast.error(i18n.t("settings.profiles.applyFailed"));
    return false;
  }
}

export type ProfileChange = "save" | "update" | "rename" | "delete";

/** A duplicate name and a setup without types get their own message; anything else names the change that failed. */
export function profileErrorText(error: unknown, change: ProfileChange): string {
  if (error instanceof ApiError && error.status === 409) return i18n.t("settings.profiles.nameConflict");
  if (error instanceof NoTypesShown) return i18n.t("settings.profiles.noTypesToSave");
  return i18n.t(`settings.profiles.${change}Failed`);
}
