// Mirror of the backend's settings. The backend stays the source of truth: every change goes
// through it (loadSettings and updateSetting in @/actions/settings), and the fields take what it answers.
import { create } from "zustand";
import type { SettingsRecord } from "@/lib/api/types";
import { ALL_PII_TYPES } from "@/lib/pii";

const FALLBACK_THRESHOLD = 0.5;

interface SettingsFields {
  uiLanguage: string;
  detectionLanguage: SettingsRecord["detection_language"];
  defaultThreshold: number;
  defaultPiiTypes: string[];
  computeProfileOverride: SettingsRecord["compute_profile_override"];
  onboardingCompleted: boolean;
  roundTripGuideCompleted: boolean;
  keyBackupDone: boolean;
  detectionDepth: SettingsRecord["detection_depth"];
  crashReportingEnabled: boolean;
  crashHintShown: boolean;
  systemRamGb: number;
  detectedProfile: string;
  gpuAvailable: boolean;
  crashReportingAvailable: boolean;
  isLoaded: boolean;
}

export type SettingKey = keyof SettingsRecord;
export type SettingValue = string | number | boolean | string[];

interface SettingsState extends SettingsFields {
  /**
   * What the person chose and the backend has not answered yet, by key. Controls show it, and a
   * change that builds on the current value builds on it, so a quick second change keeps the first.
   */
  pendingChanges: Partial<Record<SettingKey, SettingValue>>;
  /**
   * The list of default types the person unticked completely: the screen shows no type, and the
   * list is not saved (the backend would read an empty list as every type) until a type is ticked
   * again. Cleared while the list shown still holds these types: an answer that brings them again
   * (another setting's change, the late answer of an earlier tick) does not tick them back; a list
   * of other types, or a setup applied, ends it.
   */
  typesClearedFrom: readonly string[] | null;
  _setTypesClearedFrom: (list: readonly string[] | null) => void;
  _setPending: (key: SettingKey, value: SettingValue) => void;
  _clearPending: (keys: readonly SettingKey[]) => void;
  /** Takes a loaded record whole and marks the settings loaded. */
  _applyLoaded: (record: Partial<SettingsRecord>) => void;
  /** Takes the answer to a change; what the backend measured about the machine stays. */
  _applyUpdated: (record: Partial<SettingsRecord>) => void;
  /** The settings read failed after its tries: the fields hold defaults, not the person's settings. */
  loadFailed: boolean;
  _markLoaded: (failed: boolean) => void;
}

const initialFields: SettingsFields = {
  uiLanguage: "en",
  detectionLanguage: "both",
  defaultThreshold: FALLBACK_THRESHOLD,
  defaultPiiTypes: [...ALL_PII_TYPES],
  computeProfileOverride: "",
  onboardingCompleted: false,
  roundTripGuideCompleted: false,
  keyBackupDone: false,
  detectionDepth: "thorough",
  crashReportingEnabled: false,
  crashHintShown: false,
  systemRamGb: 0,
  detectedProfile: "light",
  gpuAvailable: false,
  crashReportingAvailable: false,
  isLoaded: false,
};

export function parseThreshold(text: unknown): number {
  const value = parseFloat(String(text));
  return Number.isFinite(value) ? value : FALLBACK_THRESHOLD;
}

// Keys the backend left out keep their current value.
function recordFields(record: Partial<SettingsRecord>): Partial<SettingsFields> {
  const fields: Partial<SettingsFields> = {
    uiLanguage: record.ui_language,
    detectionLanguage: record.detection_language,
    defaultThreshold: record.default_threshold === undefined ? undefined : parseThreshold(record.default_threshold),
    defaultPiiTypes: record.default_pii_types,
    computeProfileOverride: record.compute_profile_override,
    onboardingCompleted: flag(record.onboarding_completed),
    roundTripGuideCompleted: flag(record.roundtrip_guide_completed),
    keyBackupDone: flag(record.key_backup_done),
    detectionDepth: record.detection_depth,
    crashReportingEnabled: flag(record.crash_reporting_enabled),
    crashHintShown: flag(record.crash_hint_shown),
    systemRamGb: record.system_ram_gb,
    detectedProfile: record.detected_profile,
    gpuAvailable: record.gpu_available,
    crashReportingAvailable: record.crash_reporting_available === undefined ? undefined : record.crash_reporting_available === true,
  };
  return Object.fromEntries(Object.entries(fields).filter(([, value]) => value !== undefined));
}

// What the backend measured about the machine is read on load only.
const LOAD_ONLY_FIELDS = ["systemRamGb", "detectedProfile", "gpuAvailable"] as const;

function withoutLoadOnlyFields(fields: Partial<SettingsFields>): Partial<SettingsFields> {
  const copy = { ...fields };
  for (const name of LOAD_ONLY_FIELDS) delete copy[name];
  return copy;
}

function flag(text: string | undefined): boolean | undefined {
  return text === undefined ? undefined : text === "true";
}

function withoutKeys<T extends object>(record: T, keys: readonly PropertyKey[]): T {
  const copy = { ...record };
  for (const key of keys) delete copy[key as keyof T];
  return copy;
}

export const useSettingsStore = create<SettingsState>()((set) => ({
  ...initialFields,
  pendingChanges: {},
  typesClearedFrom: null,
  _setTypesClearedFrom: (typesClearedFrom) => set({ typesClearedFrom }),
  _setPending: (key, value) => set((state) => ({ pendingChanges: { ...state.pendingChanges, [key]: value } })),
  _clearPending: (keys) =>
    set((state) => (keys.some((key) => key in state.pendingChanges) ? { pendingChanges: withoutKeys(state.pendingChanges, keys) } : {})),
  _applyLoaded: (record) => set({ ...recordFields(record), isLoaded: true }),
  _applyUpdated: (record) => set(withoutLoadOnlyFields(recordFields(record))),
  loadFailed: false,
  _markLoaded: (loadFailed) => set({ isLoaded: true, loadFailed }),
}));

export type ShownSettings = Pick<
  SettingsFields,
  "uiLanguage" | "detectionLanguage" | "detectionDepth" | "defaultThreshold" | "defaultPiiTypes" | "computeProfileOverride"
>;

/**
 * The settings as the screen shows them: a choice still on its way to the backend counts over the
 * stored value, so a control shows it, a change builds on it and a profile saves it.
 */
export function shownSettings(state: SettingsState): ShownSettings {
  const pending = state.pendingChanges;
  return {
    uiLanguage: (pending.ui_language as string | undefined) ?? state.uiLanguage,
    detectionLanguage: (pending.detection_language as SettingsFields["detectionLanguage"] | undefined) ?? state.detectionLanguage,
    detectionDepth: (pending.detection_depth as SettingsFields["detectionDepth"] | undefined) ?? state.detectionDepth,
    defaultThreshold: pending.default_threshold === undefined ? state.defaultThreshold : parseThreshold(pending.default_threshold),
    defaultPiiTypes: (pending.default_pii_types as string[] | undefined) ?? state.defaultPiiTypes,
    computeProfileOverride:
      (pending.compute_profile_override as SettingsFields["computeProfileOverride"] | undefined) ?? state.computeProfileOverride,
  };
}

function sameTypes(first: readonly string[], second: readonly string[]): boolean {
  return first.length === second.length && second.every((type) => first.includes(type));
}

/** Whether the default types shown are the person's emptied list rather than a saved one. */
export function typesCleared(state: SettingsState): boolean {
  return state.typesClearedFrom !== null && sameTypes(state.typesClearedFrom, shownSettings(state).defaultPiiTypes);
}
