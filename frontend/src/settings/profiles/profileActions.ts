// Applying and saving detection setups. The backend stores an applied setup as the detection
// settings and the enabled rules; the page then reloads the settings and moves the open review along.
import { toast } from "sonner";
import { loadSettings } from "@/actions/settings";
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
import { useSettingsStore } from "@/stores/settings";
import { useProfileAnchorStore } from "./profileAnchor";
import { presetNameKey, presetOfValue, CUSTOM_SETUP_VALUE, type Preset } from "./presets";

export function syncReviewToSetup(types: readonly PiiType[], threshold: number): void {
  const review = useDetectionStore.getState();
  review.setConfidenceThreshold(threshold);
  review.setEnabledTypes([...types]);
}

export async function applyPreset(preset: Preset): Promise<PresetApplyResult> {
  const result = await api.profiles.applyPreset(
    [...preset.piiTypes],
    preset.threshold,
    preset.detectionLanguage,
    preset.detectionDepth,
  );
  await loadSettings();
  syncReviewToSetup(preset.piiTypes, preset.threshold);
  notifyRulesChanged();
  return result;
}

export async function applyProfile(profile: DetectionProfile): Promise<ProfileApplyResult> {
  const result = await api.profiles.apply(profile.id);
  await loadSettings();
  syncReviewToSetup(profile.pii_types, profile.threshold);
  notifyRulesChanged();
  return result;
}

export function enabledRuleIds(rules: readonly DetectionRule[]): string[] {
  return rules.filter((rule) => rule.enabled).map((rule) => rule.id);
}

/** The current setup under a name; the rules are asked again so the enabled ones are fresh. */
export async function savedSetup(name: string, loadedRules: readonly DetectionRule[]): Promise<ProfileCreateRequest> {
  let rules = loadedRules;
  try {
    rules = (await api.rules.list()).rules;
  } catch {
    // The last loaded list is the best knowledge there is.
  }
  const settings = useSettingsStore.getState();
  return {
    name,
    pii_types: [...settings.defaultPiiTypes],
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
    rules = (await api.rules.list()).rules;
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
    toast.error(i18n.t("common.error"));
    return false;
  }
}

/** A duplicate name gets its own message; everything else is "Error". */
export function profileErrorText(error: unknown): string {
  if (error instanceof ApiError && error.status === 409) return i18n.t("settings.profiles.nameConflict");
  return i18n.t("common.error");
}
