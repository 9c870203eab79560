import { totalmem } from 'node:os';
import type { SettingsRecord } from '../../frontend/src/lib/api/types.ts';
import { invalid } from './http/errors.ts';
import { ALL_PII_TYPES, isPiiType } from './pii.ts';

export type WritableKey =
  | 'ui_language'
  | 'detection_language'
  | 'detection_depth'
  | 'default_threshold'
  | 'default_pii_types'
  | 'compute_profile_override'
  | 'onboarding_completed'
  | 'roundtrip_guide_completed'
  | 'key_backup_done'
  | 'crash_reporting_enabled'
  | 'crash_hint_shown';

export type StoredSettings = Pick<SettingsRecord, WritableKey>;

export function defaultSettings(): StoredSettings {
  return {
    ui_language: 'en',
    detection_language: 'both',
    detection_depth: 'thorough',
    default_threshold: '0.5',
    default_pii_types: [...ALL_PII_TYPES],
    compute_profile_override: '',
    onboarding_completed: 'false',
    roundtrip_guide_completed: 'false',
    key_backup_done: 'false',
    crash_reporting_enabled: 'false',
    crash_hint_shown: 'false',
  };
}

export function settingsRecord(stored: StoredSettings): SettingsRecord {
  const ramGb = Math.round(totalmem() / 2 ** 30);
  return {
    ...stored,
    default_pii_types: [...stored.default_pii_types],
    system_ram_gb: ramGb,
    detected_profile: profileForRam(ramGb),
    gpu_available: false,
    crash_reporting_available: true,
  };
}

function profileForRam(gb: number): string {
  if (gb >= 48) return 'ultra';
  if (gb >= 32) return 'performance';
  if (gb >= 16) return 'standard';
  return 'light';
}

const READ_ONLY = new Set(['system_ram_gb', 'detected_profile', 'gpu_available', 'crash_reporting_available']);
const FLAGS = new Set(['onboarding_completed', 'roundtrip_guide_completed', 'key_backup_done', 'crash_reporting_enabled', 'crash_hint_shown']);
const CHOICES: Record<string, readonly string[]> = {
  ui_language: ['en', 'de'],
  detection_language: ['de', 'en', 'both'],
  detection_depth: ['thorough', 'fast'],
  compute_profile_override: ['', 'light', 'standard', 'performance', 'ultra'],
};

export interface SettingChange {
  key: WritableKey;
  value: string | string[];
}

/** Reads the one key and value of a settings update, in the wire form of that key. */
export function parseSettingChange(body: Record<string, unknown>): SettingChange {
  const keys = Object.keys(body);
  if (keys.length !== 1) throw invalid('A settings update holds exactly one key.', 'SETTINGS_ONE_KEY');
  const key = keys[0]!;
  const value = body[key];
  if (READ_ONLY.has(key)) throw invalid(`The setting ${key} is read-only.`, 'SETTING_READ_ONLY');
  if (key === 'default_pii_types') return { key, value: piiTypeList(value) };
  if (key === 'default_threshold') return { key, value: thresholdText(value) };
  if (FLAGS.has(key)) return { key: key as WritableKey, value: oneOf(key, value, ['true', 'false']) };
  const choices = CHOICES[key];
  if (choices) return { key: key as WritableKey, value: oneOf(key, value, choices) };
  throw invalid(`Unknown setting: ${key}.`, 'UNKNOWN_SETTING');
}

function oneOf(key: string, value: unknown, allowed: readonly string[]): string {
  if (typeof value !== 'string' || !allowed.includes(value)) {
    throw invalid(`The setting ${key} takes one of: ${allowed.map((a) => JSON.stringify(a)).join(', ')}.`, 'INVALID_SETTING_VALUE');
  }
  return value;
}

function piiTypeList(value: unknown): string[] {
  if (!Array.isArray(value) || !value.every(isPiiType)) {
    throw invalid('default_pii_types takes a list of PII type codes.', 'INVALID_SETTING_VALUE');
  }
  return [...new Set(value)];
}

function thresholdText(value: unknown): string {
  const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isFinite(number) || number < 0 || number > 1) {
    throw invalid('default_threshold takes a decimal number from 0 to 1 as text.', 'INVALID_SETTING_VALUE');
  }
  return value as string;
}

export function applySetting(stored: StoredSettings, change: SettingChange): void {
  (stored as Record<string, unknown>)[change.key] = change.value;
}

/** The threshold as a number; text that is not a number counts as 0.5. */
export function thresholdOf(stored: StoredSettings): number {
  const number = Number(stored.default_threshold);
  return Number.isFinite(number) ? number : 0.5;
}
