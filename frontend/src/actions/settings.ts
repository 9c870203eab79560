// Loading and changing the settings. The saved default threshold also becomes the review threshold.
import i18n, { languageStoredAtStart, switchLanguage } from "@/i18n";
import { api } from "@/lib/api/client";
import type { SettingsChange, SettingsRecord } from "@/lib/api/types";
import { useDetectionStore } from "@/stores/detection";
import { parseThreshold, useSettingsStore, type SettingKey, type SettingValue } from "@/stores/settings";

function wireValue(value: SettingValue): string | string[] {
  if (typeof value === "boolean") return value ? "true" : "false";
  if (typeof value === "number") return String(value);
  return value;
}

let firstStartPending = !languageStoredAtStart;

const BACKEND_DEFAULT_LANGUAGE = "en";

/**
 * The interface language to write to the backend before its setting is applied, or null. On a first
 * start (the page kept no language and the backend's tour was never completed) a language detected
 * from the system wins once over the backend's default; after that the backend's setting wins. A
 * backend that holds anything but its default was set on purpose and keeps it.
 */
export function firstStartLanguage(record: SettingsRecord, firstStart: boolean, current: string): string | null {
  if (!firstStart || record.onboarding_completed === "true") return null;
  const detected = current.toLowerCase().startsWith("de") ? "de" : "en";
  return record.ui_language === BACKEND_DEFAULT_LANGUAGE && detected !== BACKEND_DEFAULT_LANGUAGE ? detected : null;
}

async function withFirstStartLanguage(record: SettingsRecord): Promise<SettingsRecord> {
  const language = firstStartLanguage(record, firstStartPending, i18n.language ?? "en");
  firstStartPending = false;
  if (language === null) return record;
  try {
    return await api.settings.update({ ui_language: language } as SettingsChange);
  } catch {
    // The detected language stays for this start; the backend is asked again on the next.
    firstStartPending = true;
    return { ...record, ui_language: language as SettingsRecord["ui_language"] };
  }
}

export async function loadSettings(): Promise<void> {
  let record: SettingsRecord;
  try {
    record = await withFirstStartLanguage(await api.settings.get());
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

// Each answer holds the whole record as the backend had it then. The backend answers in order, so an
// answer that arrives after a later request's answer is older than what is shown and is dropped.
let requestsSent = 0;
let newestApplied = 0;

/** Saves one setting; gives false and changes nothing when the backend refuses. */
export async function updateSetting(key: SettingKey, value: SettingValue): Promise<boolean> {
  const request = ++requestsSent;
  let record: SettingsRecord;
  try {
    record = await api.settings.update({ [key]: wireValue(value) } as SettingsChange);
  } catch {
    return false;
  }
  if (request < newestApplied) return true;
  newestApplied = request;
  useSettingsStore.getState()._applyUpdated(record);
  if (key === "default_threshold" && Number.isFinite(parseFloat(String(record.default_threshold)))) {
    useDetectionStore.getState().setConfidenceThreshold(parseFloat(String(record.default_threshold)));
  }
  if (key === "ui_language" && typeof value === "string") await switchLanguage(value);
  return true;
}
