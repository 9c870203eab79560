// The section's copy of the rule list. The backend is the store of record: the list changes only
// by its answers, and is asked again whenever rules change anywhere in the page. Reads and writes
// go out in order with the rest of the detection setup, so a list read answers with every change
// made before it, and a change made after it lands after it.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { inSetupOrder } from "@/actions/setupOrder";
import { api, ApiError } from "@/lib/api/client";
import type { DetectionRule } from "@/lib/api/types";
import { useRulesChanged } from "@/lib/rulesEvents";
import { setRuleEnabled } from "./ruleActions";

/** "failed": the last request for the list got no usable answer; the rows shown are the older ones. */
export type RulesLoadState = "loading" | "loaded" | "failed";

export interface RulesList {
  /** The rules as shown: a switch still on its way to the backend shows the person's choice. */
  rules: DetectionRule[];
  loadState: RulesLoadState;
  reload: () => Promise<void>;
  toggleRule: (rule: DetectionRule, enabled: boolean) => void;
  removeRule: (id: string) => void;
  appendRule: (rule: DetectionRule) => void;
}

/** The switches still on their way, each with the number of the latest switch of its rule. */
function usePendingSwitches() {
  const [pending, setPending] = useState<ReadonlyMap<string, boolean>>(new Map());
  const latest = useRef(new Map<string, number>());
  const switches = useRef(0);
  const begin = useCallback((id: string, enabled: boolean): number => {
    const number = ++switches.current;
    latest.current.set(id, number);
    setPending((map) => new Map(map).set(id, enabled));
    return number;
  }, []);
  // A later switch of the same rule stays pending until its own answer.
  const end = useCallback((id: string, number: number) => {
    if (latest.current.get(id) !== number) return;
    latest.current.delete(id);
    setPending((map) => {
      const next = new Map(map);
      next.delete(id);
      return next;
    });
  }, []);
  return { pending, begin, end };
}

export function useRules(): RulesList {
  const [rules, setRules] = useState<DetectionRule[]>([]);
  const [loadState, setLoadState] = useState<RulesLoadState>("loading");
  const switches = usePendingSwitches();

  const reload = useCallback(async () => {
    try {
      const answer = await inSetupOrder(() => api.rules.list());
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

  const { begin, end, pending } = switches;
  const toggleRule = useCallback(
    (rule: DetectionRule, enabled: boolean) => {
      const number = begin(rule.id, enabled);
      void setRuleEnabled(rule, enabled).then((updated) => {
        if (updated) setRules((list) => list.map((r) => (r.id === updated.id ? updated : r)));
        end(rule.id, number);
      });
    },
    [begin, end],
  );

  const shown = useMemo(
    () => (pending.size === 0 ? rules : rules.map((rule) => (pending.has(rule.id) ? { ...rule, enabled: pending.get(rule.id)! } : rule))),
    [rules, pending],
  );

  return {
    rules: shown,
    loadState,
    reload,
    toggleRule,
    removeRule: useCallback((id) => setRules((list) => list.filter((r) => r.id !== id)), []),
    appendRule: useCallback((rule) => setRules((list) => [...list, rule]), []),
  };
}
