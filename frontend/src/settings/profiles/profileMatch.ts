// Which saved profile or preset the current detection setup is, as both profile controls show it.
import type { DetectionDepth, DetectionLanguage, DetectionProfile, PiiType } from "@/lib/api/types";
import { CUSTOM_SETUP_VALUE, PRESET_VALUE_PREFIX, PRESETS, type Preset } from "./presets";

export interface DetectionSetup {
  piiTypes: readonly PiiType[];
  threshold: number;
  detectionLanguage: DetectionLanguage;
  detectionDepth: DetectionDepth;
  /** Ids of the enabled rules. */
  ruleIds: readonly string[];
}

export interface ProfileMatch {
  value: string;
  label: string;
  anchoredProfile: DetectionProfile | null;
  /** The saved profile the select names (matched, or anchored and drifted); the one its actions act on. */
  namedProfile: DetectionProfile | null;
  matchedProfile: DetectionProfile | null;
  matchedPreset: Preset | null;
  drifted: boolean;
}

const THRESHOLD_TOLERANCE = 1e-9;

/** Same length and every element of the second in the first: order does not matter. */
export function sameCodes(first: readonly string[], second: readonly string[]): boolean {
  if (first.length !== second.length) return false;
  const present = new Set(first);
  return second.every((code) => present.has(code));
}

export function sameThreshold(a: number, b: number): boolean {
  return Math.abs(a - b) < THRESHOLD_TOLERANCE;
}

function sameValues(setup: DetectionSetup, types: readonly string[], threshold: number, language: string, depth: string) {
  return (
    sameCodes(types, setup.piiTypes) &&
    sameThreshold(threshold, setup.threshold) &&
    language === setup.detectionLanguage &&
    depth === setup.detectionDepth
  );
}

export function resolveProfileMatch(
  setup: DetectionSetup,
  profiles: readonly DetectionProfile[],
  anchoredId: string | null,
  customLabel: string,
): ProfileMatch {
  const matches = (p: DetectionProfile) =>
    sameValues(setup, p.pii_types, p.threshold, p.detection_language, p.detection_depth) && sameCodes(p.rule_ids, setup.ruleIds);
  const anchoredProfile = profiles.find((p) => p.id === anchoredId) ?? null;
  // The profile last applied or saved keeps its name while the setup is still its own, also when
  // an earlier profile in the list holds the same values.
  const matchedProfile = (anchoredProfile && matches(anchoredProfile) ? anchoredProfile : profiles.find(matches)) ?? null;
  // A preset carries no rules, so it only describes a setup without enabled ones.
  const matchedPreset =
    setup.ruleIds.length === 0
      ? (PRESETS.find((p) => sameValues(setup, p.piiTypes, p.threshold, p.detectionLanguage, p.detectionDepth)) ?? null)
      : null;
  const drifted = anchoredProfile !== null && matchedProfile === null && matchedPreset === null;
  const base = { anchoredProfile, matchedProfile, matchedPreset, drifted };
  if (matchedProfile) return { ...base, namedProfile: matchedProfile, value: matchedProfile.id, label: matchedProfile.name };
  if (matchedPreset) return { ...base, namedProfile: null, value: PRESET_VALUE_PREFIX + matchedPreset.id, label: "" };
  if (anchoredProfile) return { ...base, namedProfile: anchoredProfile, value: anchoredProfile.id, label: anchoredProfile.name };
  return { ...base, namedProfile: null, value: CUSTOM_SETUP_VALUE, label: customLabel };
}
