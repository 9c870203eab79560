import { describe, expect, it } from "vitest";
import { ApiError } from "@/lib/api/client";
import {
  addRuleError,
  ANY_TYPE_VALUE,
  canSaveRule,
  CUSTOM_TYPE_VALUE,
  EMPTY_RULE_FORM,
  labelErrorKey,
  ruleRequest,
  withKind,
  type RuleForm,
} from "./ruleForm";

const form = (change: Partial<RuleForm>): RuleForm => ({ ...EMPTY_RULE_FORM, ...change });

describe("the add-rule form", () => {
  it.each<[string, Partial<RuleForm>, Partial<ReturnType<typeof ruleRequest>>]>([
    ["never-flag with any type", { term: "  Acme GmbH " }, { term: "Acme GmbH", kind: "never_flag", pii_type: null, label: null, whole_word: true, rule_type: "term" }],
    ["never-flag limited to one type", { term: "Acme", typeValue: "ORGANIZATION" }, { pii_type: "ORGANIZATION", label: null }],
    [
      "always-flag with a custom type",
      { term: "Müller", kind: "always_flag", typeValue: CUSTOM_TYPE_VALUE, label: " MANDANT " },
      { pii_type: null, label: "MANDANT", kind: "always_flag" },
    ],
    ["a label left over from a custom type is not sent", { term: "Acme", kind: "always_flag", typeValue: "PERSON", label: "MANDANT" }, { pii_type: "PERSON", label: null }],
    [
      "a pattern keeps the hidden whole-word switch",
      { term: "AZ-\\d{4}", ruleType: "regex", wholeWord: false, caseSensitive: true },
      { rule_type: "regex", whole_word: false, case_sensitive: true },
    ],
  ])("sends %s", (_, change, expected) => {
    expect(ruleRequest(form(change))).toMatchObject(expected);
  });

  it.each<[string, Partial<RuleForm>, boolean]>([
    ["a one-character term", { term: "A" }, false],
    ["a two-character term", { term: " AB " }, true],
    ["a one-character pattern", { term: "A", ruleType: "regex" }, true],
    ["a blank pattern", { term: "  ", ruleType: "regex" }, false],
    ["always-flag without a type", { term: "Acme", kind: "always_flag", typeValue: ANY_TYPE_VALUE }, false],
    ["a custom type of one letter", { term: "Acme", kind: "always_flag", typeValue: CUSTOM_TYPE_VALUE, label: "M" }, false],
    ["a custom type of two letters", { term: "Acme", kind: "always_flag", typeValue: CUSTOM_TYPE_VALUE, label: "MA" }, true],
    ["a custom type starting with an underscore", { term: "Acme", kind: "always_flag", typeValue: CUSTOM_TYPE_VALUE, label: "_GEHEIM" }, false],
    ["a custom type with a digit", { term: "Acme", kind: "always_flag", typeValue: CUSTOM_TYPE_VALUE, label: "AKTE1" }, false],
    ["a custom type whose umlauts make it too long", { term: "Acme", kind: "always_flag", typeValue: CUSTOM_TYPE_VALUE, label: "Ä".repeat(13) }, false],
    ["a custom type with umlauts and an underscore", { term: "Acme", kind: "always_flag", typeValue: CUSTOM_TYPE_VALUE, label: "ÜBER_ALL_" }, true],
  ])("%s can be saved: %s", (_, change, expected) => {
    expect(canSaveRule(form(change))).toBe(expected);
  });

  it.each<[string, string, string | null]>([
    ["an underscore typed first", "_", "settings.rules.importErrors.bad_label"],
    ["a single letter, still being typed", "M", null],
    ["a digit", "A1", "settings.rules.importErrors.bad_label"],
    ["a blank in the name", "MEIN MANDANT", "settings.rules.importErrors.bad_label"],
    ["lower case, stored upper case", "mandant", null],
  ])("says of a custom type name with %s: %s", (_, label, key) => {
    expect(labelErrorKey(form({ term: "Acme", kind: "always_flag", typeValue: CUSTOM_TYPE_VALUE, label }))).toBe(key);
    expect(labelErrorKey(form({ term: "Acme", kind: "always_flag", typeValue: "PERSON", label }))).toBeNull();
  });

  it("moves the type select along when the rule type changes", () => {
    const always = withKind(EMPTY_RULE_FORM, "always_flag");
    expect(always.typeValue).toBe("OTHER");
    expect(withKind(always, "never_flag").typeValue).toBe("OTHER");
    expect(withKind({ ...always, typeValue: CUSTOM_TYPE_VALUE }, "never_flag").typeValue).toBe(ANY_TYPE_VALUE);
  });

  const knownReason = (reason: string) => ["bad_pattern", "bad_label", "label_reserved"].includes(reason);

  it.each([
    [new ApiError(409, "exists", "RULE_CONFLICT"), { key: "settings.rules.conflict" }],
    [new ApiError(409, "full", "RULE_LIMIT_EXCEEDED"), { key: "settings.rules.limitReached" }],
    [new ApiError(422, "The rule is invalid (bad_pattern).", "INVALID_RULE"), { key: "settings.rules.invalidBecause", reason: "bad_pattern" }],
    [new ApiError(422, "The rule is invalid (label_reserved).", "INVALID_RULE"), { key: "settings.rules.invalidBecause", reason: "label_reserved" }],
    [new ApiError(422, "bad_label: digits are not allowed", "INVALID_RULE"), { key: "settings.rules.invalidBecause", reason: "bad_label" }],
    // A cause the tables cannot name falls back to the general sentence, never to the raw key.
    [new ApiError(422, "The rule is invalid (something_new).", "INVALID_RULE"), { key: "settings.rules.invalid" }],
    [new ApiError(422, "bad", "INVALID_RULE"), { key: "settings.rules.invalid" }],
    [new ApiError(500, "boom (bad_pattern)", null), { key: "settings.rules.createFailed" }],
    [new Error("[fetch x] TypeError: failed"), { key: "settings.rules.createFailed" }],
  ])("names the failure %s", (error, expected) => {
    expect(addRuleError(error, knownReason)).toEqual(expected);
  });
});
