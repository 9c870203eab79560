// The add-rule dialog's fields and the request they make. The type select carries two sentinel
// values besides the type codes: "any type" (never-flag only) and "custom type" (always-flag only).
import { ApiError } from "@/lib/api/client";
import type { PiiType, RuleCreateRequest, RuleKind, RuleType } from "@/lib/api/types";

export const ANY_TYPE_VALUE = "__any__";
export const CUSTOM_TYPE_VALUE = "__custom__";

export const TERM_MAX_LENGTH = 200;
export const PATTERN_MAX_LENGTH = 500;
export const LABEL_MAX_LENGTH = 24;

export interface RuleForm {
  ruleType: RuleType;
  term: string;
  kind: RuleKind;
  typeValue: string;
  label: string;
  caseSensitive: boolean;
  wholeWord: boolean;
}

export const EMPTY_RULE_FORM: RuleForm = {
  ruleType: "term",
  term: "",
  kind: "never_flag",
  typeValue: ANY_TYPE_VALUE,
  label: "",
  caseSensitive: false,
  wholeWord: true,
};

/** An always-flag rule needs a type to flag as; a never-flag rule cannot name a custom one. */
export function withKind(form: RuleForm, kind: RuleKind): RuleForm {
  let typeValue = form.typeValue;
  if (kind === "always_flag" && typeValue === ANY_TYPE_VALUE) typeValue = "OTHER";
  if (kind === "never_flag" && typeValue === CUSTOM_TYPE_VALUE) typeValue = ANY_TYPE_VALUE;
  return { ...form, kind, typeValue };
}

export function isCustomType(form: RuleForm): boolean {
  return form.kind === "always_flag" && form.typeValue === CUSTOM_TYPE_VALUE;
}

const SPELLED_OUT: Record<string, string> = { Ä: "AE", Ö: "OE", Ü: "UE", ẞ: "SS", ß: "SS" };

/**
 * The message for a custom type name that can never be accepted, or null. The name becomes the
 * placeholder's word, and a placeholder is only recognised when that word starts with a letter.
 * Names still too short to save are not an error yet: the person may be typing.
 */
export function labelErrorKey(form: RuleForm): string | null {
  const label = form.label.trim();
  if (!isCustomType(form) || label === "") return null;
  const stored = label.toUpperCase().replace(/[ÄÖÜẞß]/g, (ch) => SPELLED_OUT[ch] ?? ch);
  return /^[A-Z][A-Z_]*$/.test(stored) && stored.length <= LABEL_MAX_LENGTH ? null : "settings.rules.importErrors.bad_label";
}

export function canSaveRule(form: RuleForm): boolean {
  const minimum = form.ruleType === "regex" ? 1 : 2;
  if (form.term.trim().length < minimum) return false;
  if (form.kind === "always_flag" && form.typeValue === ANY_TYPE_VALUE) return false;
  return !isCustomType(form) || (form.label.trim().length >= 2 && labelErrorKey(form) === null);
}

export function ruleRequest(form: RuleForm): RuleCreateRequest {
  const sentinel = form.typeValue === ANY_TYPE_VALUE || form.typeValue === CUSTOM_TYPE_VALUE;
  return {
    term: form.term.trim(),
    kind: form.kind,
    pii_type: sentinel ? null : (form.typeValue as PiiType),
    case_sensitive: form.caseSensitive,
    whole_word: form.wholeWord,
    rule_type: form.ruleType,
    label: isCustomType(form) ? form.label.trim() : null,
  };
}

/** The dialog's error line for a failed save: a translation key and, for an invalid rule, the cause. */
export interface AddRuleError {
  key: string;
  /** A key of the import reasons, which name the same checks the backend makes on a single rule. */
  reason?: string;
}

/**
 * The cause the backend names in the detail of a refused rule (a reason key such as
 * "bad_pattern"), when the tables have a text for it.
 */
export function refusedRuleReason(detail: string, isKnown: (reason: string) => boolean): string | undefined {
  return detail.match(/\b[a-z]+(?:_[a-z0-9]+)+\b/g)?.find(isKnown);
}

export function addRuleError(error: unknown, isKnownReason: (reason: string) => boolean): AddRuleError {
  if (error instanceof ApiError) {
    if (error.code === "RULE_CONFLICT") return { key: "settings.rules.conflict" };
    if (error.code === "RULE_LIMIT_EXCEEDED") return { key: "settings.rules.limitReached" };
    if (error.status === 422) {
      const reason = refusedRuleReason(error.detail, isKnownReason);
      return reason ? { key: "settings.rules.invalidBecause", reason } : { key: "settings.rules.invalid" };
    }
  }
  return { key: "settings.rules.createFailed" };
}
