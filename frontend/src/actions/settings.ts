// Loading and changing the settings. The saved default threshold also becomes the review threshold.
import i18n, { switchLanguage } from "@/i18n";
import { api } from "@/lib/api/client";
import type { SettingsChange, SettingsRecord } from "@/lib/api/types";
import { useDetectionStore } from "@/stores/detection";
import { parseThreshold, useSettingsStore, type SettingKey, type SettingValue } from "@/stores/settings";

function wireValue(value: SettingValue): string | string[] {
  if (typeof value === "boolean") return value ? "true" : "false";
  if (typeof value === "number") return String(value);
  return value;
}

export async function loadSettings(): Promise<void> {
  let record: SettingsRecord;
  try {
    record = await api.settings.get();
  } catch {
    useSettingsStore.getState()._markLoaded();
    return;
  }
  useSettingsStore.getState()._applyLoaded(record);
  useDetectionStore.getState().setConfidenceThreshold(parseThreshold(record.default_threshold));
  if (typeof record.ui_language === "string" && i18n.language !== record.ui_language) {
    await switchLanguage(record.ui_language);
  }
}

/** Saves one setting; gives false and changes nothing when the backend refuses. */
export async function updateSetting(key: SettingKey, value: SettingValue): Promise<boolean> {
  let record: SettingsRecord;
  try {
    record = await api.settings.update({ [key]: wireValue(value) } as SettingsChange);
  } catch {
    return false;
  }
  useSettingsStore.getState()._applyUpdated(record);
  if (key === "default_threshold" && Number.isFinite(parseFloat(String(record.default_threshold)))) {
    useDetectionStore.getState().setConfidenceThreshold(parseFloat(String(record.default_threshold)));
  }
  if (key === "ui_language" && typeof value === "string") await switchLanguage(value);
  return true;
}
