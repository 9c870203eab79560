// The saved detection rules as the workspace needs them: their custom labels for the menus and
// the signature of the enabled ones, which the backend records with every run.
import { useEffect, useState } from "react";
import { api } from "@/lib/api/client";
import type { DetectionRule } from "@/lib/api/types";
import { useRulesChanged } from "@/lib/rulesEvents";

export interface RuleData {
  labels: string[];
  signature: string;
  loaded: boolean;
}

const NOT_LOADED: RuleData = { labels: [], signature: "", loaded: false };

/** Ids of the enabled rules, sorted as text, joined by ",". */
export function ruleSignature(rules: readonly DetectionRule[]): string {
  return rules
    .filter((rule) => rule.enabled)
    .map((rule) => rule.id)
    .sort()
    .join(",");
}

export function ruleLabels(rules: readonly DetectionRule[]): string[] {
  return [...new Set(rules.map((rule) => rule.label ?? "").filter((label) => label !== ""))].sort();
}

/** Loaded again whenever the document changes or the rules were changed anywhere; failures are ignored. */
export function useRuleData(documentId: string | null): RuleData {
  const [data, setData] = useState<RuleData>(NOT_LOADED);
  const [changes, setChanges] = useState(0);
  useRulesChanged(() => setChanges((n) => n + 1));
  useEffect(() => {
    let current = true;
    api.rules
      .list()
      .then(({ rules }) => current && setData({ labels: ruleLabels(rules), signature: ruleSignature(rules), loaded: true }))
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [documentId, changes]);
  return data;
}
