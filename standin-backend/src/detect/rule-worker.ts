import { parentPort, workerData } from 'node:worker_threads';
import type { DetectionRule } from '../../../frontend/src/lib/api/types.ts';
import { type CompiledRule, compileRule } from './rule-match.ts';

// The worker thread side of rule matching (rule-engine.ts is the other side): the user's rules run
// here, so that however long 500 of them take, the service's event loop keeps answering.

export interface RuleWorkerData {
  role: 'rules';
  rules: DetectionRule[];
  /** The run's rule time; rules not reached by then are left out and the answer says so. */
  limitMs: number;
}

export type RuleQuestion = { op: 'find'; text: string };
export type RuleRequest = RuleQuestion & { id: number };

export interface RuleAnswer {
  id: number;
  /** [rule index, start, end] per match of a rule, always-flag and never-flag alike. */
  hits: Array<[number, number, number]>;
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
    const answer: RuleAnswer = { id: request.id, hits: [], spentMs: 0, exhausted: false };
    for (const { index, compiled: rule } of compile()) {
      if (left() <= 0) {
        answer.exhausted = true;
        break;
      }
      for (const [start, end] of rule.find(request.text)) answer.hits.push([index, start, end]);
    }
    spentMs += performance.now() - began;
    answer.spentMs = spentMs;
    parentPort!.postMessage(answer);
  });
}
