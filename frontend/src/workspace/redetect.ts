import type { DetectionInputs } from "@/lib/api/types";
import type { RuleData } from "./useRuleData";

/** The last run used other settings or rules than the current ones. */
export function redetectPending(
  inputs: DetectionInputs | null,
  rules: RuleData,
  settings: { detectionLanguage: string; detectionDepth: string },
): boolean {
  if (!inputs || !rules.loaded) return false;
  return (
    inputs.language !== settings.detectionLanguage ||
    inputs.depth !== settings.detectionDepth ||
    inputs.ruleSig !== rules.signature
  );
}
