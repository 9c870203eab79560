import { parentPort, workerData } from 'node:worker_threads';
import type { DetectionRule } from '../../../frontend/src/lib/api/types.ts';
import { type CompiledRule, compileRule, dismisses } from './rule-match.ts';

// The worker thread side of rule matching (rule-engine.ts is the other side): the user's rules run
// here, so that however long 500 of them take, the service's event loop keeps answering.

export interface RuleWorkerData {
  role: 'rules';
  rules: DetectionRule[];
  /** The run's rule time; rules not reached by then are left out and the answer says so. */
  limitMs: number;
}

export type RuleQuestion = { op: 'find'; text: string } | { op: 'dismiss'; findings: Array<[text: string, type: string]> };
export type RuleRequest = RuleQuestion & { id: number };

export interface RuleAnswer {
  id: number;
  /** find: [rule index, start, end] per match of an always-flag rule. */
  hits?: Array<[number, number, number]>;
  /** dismiss: per finding, the index of the never-flag rule that dismisses it, or -1. */
  dismissedBy?: number[];
  /** Rule time spent in this run so far. */
  spentMs: number;
  /** The rule time ran out before every rule had its turn. */
  exhausted: boolean;
}

export function isRuleWorker(): boolean {
  return (workerData as Partial<RuleWorkerData> | null)?.role === 'rules';
}

export function serveRules(): void {
  const { rules, limitMs } = workerData as RuleWorkerData;
  let spentMs = 0;
  let compiled: Array<{ index: number; compiled: CompiledRule }> | null = null;
  const compile = () => (compiled ??= rules.map((rule, index) => ({ index, compiled: compileRule(rule) })));
  parentPort!.on('message', (request: RuleRequest) => {
    const began = performance.now();
    const left = () => limitMs - spentMs - (performance.now() - began);
    let exhausted = false;
    const answer: RuleAnswer = { id: request.id, spentMs: 0, exhausted: false };
    if (request.op === 'find') {
      answer.hits = [];
      for (const { index, compiled: rule } of compile()) {
        if (rule.rule.kind !== 'always_flag') continue;
        if (left() <= 0) {
          exhausted = true;
          break;
        }
        for (const [start, end] of rule.find(request.text)) answer.hits.push([index, start, end]);
      }
    } else {
      const never = compile().filter(({ compiled: rule }) => rule.rule.kind === 'never_flag');
      answer.dismissedBy = request.findings.map(([text, type]) => {
        if (exhausted || left() <= 0) {
          exhausted = true;
          return -1;
        }
        return never.find(({ compiled: rule }) => dismisses(rule, text, type))?.index ?? -1;
      });
    }
    spentMs += performance.now() - began;
    answer.spentMs = spentMs;
    answer.exhausted = exhausted;
    parentPort!.postMessage(answer);
  });
}
