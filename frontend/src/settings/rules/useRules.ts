// The section's copy of the rule list. The backend is the store of record: the list changes only
// by its answers, and is asked again whenever rules change anywhere in the page.
import { useCallback, useEffect, useState } from "react";
import { api, ApiError } from "@/lib/api/client";
import type { DetectionRule } from "@/lib/api/types";
import { useRulesChanged } from "@/lib/rulesEvents";

/** "failed": the last request for the list got no usable answer; the rows shown are the older ones. */
export type RulesLoadState = "loading" | "loaded" | "failed";

export interface RulesList {
  rules: DetectionRule[];
  loadState: RulesLoadState;
  reload: () => Promise<void>;
  replaceRule: (rule: DetectionRule) => void;
  removeRule: (id: string) => void;
  appendRule: (rule: DetectionRule) => void;
}

export function useRules(): RulesList {
  const [rules, setRules] = useState<DetectionRule[]>([]);
  const [loadState, setLoadState] = useState<RulesLoadState>("loading");

  const reload = useCallback(async () => {
    try {
      const answer = await api.rules.list();
      setRules(answer.rules);
      setLoadState("loaded");
    } catch (error) {
      // A conflict is passed over quietly: the next change of rules asks again.
      if (error instanceof ApiError && error.status === 409) {
        setLoadState((state) => (state === "loading" ? "loaded" : state));
        return;
      }
      console.error("rules load failed", error);
      setLoadState("failed");
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);
  useRulesChanged(() => void reload());

  return {
    rules,
    loadState,
    reload,
    replaceRule: useCallback((rule) => setRules((list) => list.map((r) => (r.id === rule.id ? rule : r))), []),
    removeRule: useCallback((id) => setRules((list) => list.filter((r) => r.id !== id)), []),
    appendRule: useCallback((rule) => setRules((list) => [...list, rule]), []),
  };
}
