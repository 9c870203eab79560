import { describe, expect, it } from "vitest";
import type { DetectionProfile } from "@/lib/api/types";
import { ALL_PII_TYPES } from "@/lib/pii";
import { PRESETS } from "./presets";
import { resolveProfileMatch, sameCodes, type DetectionSetup } from "./profileMatch";

const legal = PRESETS[0]!;
const legalSetup: DetectionSetup = {
  piiTypes: [...legal.piiTypes],
  threshold: 0.5,
  detectionLanguage: "both",
  detectionDepth: "thorough",
  ruleIds: [],
};

function profile(id: string, overrides: Partial<DetectionProfile> = {}): DetectionProfile {
  return {
    id,
    name: `Profile ${id}`,
    pii_types: ["PERSON", "EMAIL"],
    threshold: 0.7,
    detection_language: "de",
    detection_depth: "fast",
    rule_ids: ["r1"],
    ...overrides,
  };
}

const ownSetup: DetectionSetup = {
  piiTypes: ["EMAIL", "PERSON"],
  threshold: 0.7,
  detectionLanguage: "de",
  detectionDepth: "fast",
  ruleIds: ["r1"],
};

describe("sameCodes", () => {
  it.each([
    [["A", "B"], ["B", "A"], true],
    [["A", "B"], ["A"], false],
    [[], [], true],
    [["A", "B"], ["A", "C"], false],
  ])("%j and %j are equal: %s", (first, second, equal) => {
    expect(sameCodes(first, second)).toBe(equal);
  });
});

describe("resolveProfileMatch", () => {
  it.each<[string, DetectionSetup, DetectionProfile[], string | null, Partial<ReturnType<typeof resolveProfileMatch>>]>([
    ["a preset without enabled rules", legalSetup, [], null, { value: "preset:legal", label: "", drifted: false }],
    ["no preset once a rule is enabled", { ...legalSetup, ruleIds: ["r9"] }, [], null, { value: "__custom__", label: "Custom" }],
    [
      "a profile before a preset with the same values",
      legalSetup,
      [profile("p1", { pii_types: [...legal.piiTypes], threshold: 0.5, detection_language: "both", detection_depth: "thorough", rule_ids: [] })],
      null,
      { value: "p1", label: "Profile p1" },
    ],
    ["the first of two identical profiles", ownSetup, [profile("p1"), profile("p2")], null, { value: "p1" }],
    ["types in another order", { ...ownSetup, piiTypes: ["PERSON", "EMAIL"] }, [profile("p1")], null, { value: "p1" }],
    ["a threshold that went through text", { ...ownSetup, threshold: parseFloat(String(0.1 + 0.6)) }, [profile("p1")], null, { value: "p1" }],
    [
      "the anchored profile after a drift, marked",
      { ...ownSetup, detectionDepth: "thorough" },
      [profile("p1")],
      "p1",
      { value: "p1", label: "Profile p1", drifted: true },
    ],
    ["Custom when nothing matches and nothing is anchored", { ...ownSetup, detectionDepth: "thorough" }, [profile("p1")], null, { value: "__custom__", drifted: false }],
    ["Custom when the anchored profile is gone", { ...ownSetup, detectionDepth: "thorough" }, [profile("p1")], "deleted", { value: "__custom__", anchoredProfile: null }],
    ["no drift while a preset matches", legalSetup, [profile("p1")], "p1", { value: "preset:legal", drifted: false }],
    ["a different rule set is no match", { ...ownSetup, ruleIds: ["r1", "r2"] }, [profile("p1")], null, { value: "__custom__" }],
  ])("%s", (_, setup, profiles, anchoredId, expected) => {
    expect(resolveProfileMatch(setup, profiles, anchoredId, "Custom")).toMatchObject(expected);
  });

  it("never matches a preset to every type", () => {
    const match = resolveProfileMatch({ ...legalSetup, piiTypes: [...ALL_PII_TYPES] }, [], null, "Custom");
    expect(match.matchedPreset).toBeNull();
  });
});
