import { parentPort, workerData } from 'node:worker_threads';
import type { DetectionRule } from '../../../frontend/src/lib/api/types.ts';
import { compiledPatternProblem, type RuleProblem } from '../rules.ts';
import { compileRule, patternFinder, rulePattern } from './rule-match.ts';

// The worker thread side of rule matching (rule-threads.ts is the other side): the user's rules are
// compiled and run here, and imported patterns checked, so that however long 500 of them take, the
// service's event loop keeps answering. A thread lives on between runs and keeps what it compiled.

export interface RuleWorkerData {
  role: 'rules';
}

export type RuleRequest =
  /** Every match of the rules in the text, within the run's rule time. */
  | { op: 'find'; id: number; rules: DetectionRule[]; text: string; limitMs: number }
  /** Compiles the rules ahead of the runs that will need them; no answer. */
  | { op: 'prepare'; rules: DetectionRule[] }
  /** Whether a pattern rule's pattern can be a rule; a good one is kept compiled for the runs. */
  | { op: 'check'; id: number; rule: Pick<DetectionRule, 'term' | 'rule_type' | 'case_sensitive' | 'whole_word'> };

export type RuleAnswer =
  /** The rules of a find are compiled; the run's rule time starts now. */
  | { id: number; compiled: true }
  | {
      id: number;
      /** [rule index, start, end] per match of a rule, always-flag and never-flag alike. */
      hits: Array<[number, number, number]>;
      /** The rule time the matching took. */
      spentMs: number;
      /** The rule time ran out before every rule had its turn. */
      exhausted: boolean;
    }
  | { id: number; problem: RuleProblem | null };

export type FindAnswer = Extract<RuleAnswer, { hits: unknown }>;

type Find = (text: string) => Iterable<[number, number]>;

// Enough for the rule list and the edits of one session; past it, rules no run asked for lately go.
const CACHE_LIMIT = 1_000;

export function isRuleWorker(): boolean {
  return (workerData as Partial<RuleWorkerData> | null)?.role === 'rules';
}

/** What makes two rules match alike; the id and the list a rule is on play no part. */
function matchKey(rule: Pick<DetectionRule, 'term' | 'rule_type' | 'case_sensitive' | 'whole_word'>): string {
  return JSON.stringify([rule.term, rule.rule_type, rule.case_sensitive, rule.whole_word]);
}

export function serveRules(): void {
  const compiled = new Map<string, Find>();
  const compileAll = (rules: readonly DetectionRule[]): Find[] => {
    const finds = rules.map((rule) => {
      const key = matchKey(rule);
      let find = compiled.get(key);
      if (!find) {
        find = compileRule(rule).find;
        compiled.set(key, find);
      }
      return find;
    });
    if (compiled.size > CACHE_LIMIT) {
      const wanted = new Set(rules.map(matchKey));
      for (const key of compiled.keys()) if (!wanted.has(key)) compiled.delete(key);
    }
    return finds;
  };
  parentPort!.on('message', (request: RuleRequest) => {
    if (request.op === 'prepare') {
      compileAll(request.rules);
    } else if (request.op === 'check') {
      let problem: RuleProblem | null = 'bad_pattern';
      try {
        const pattern = rulePattern(request.rule);
        problem = compiledPatternProblem(pattern);
        if (!problem) compiled.set(matchKey(request.rule), patternFinder(pattern));
      } catch {
        // RE2's syntax, or a pattern larger than it compiles
      }
      parentPort!.postMessage({ id: request.id, problem } satisfies RuleAnswer);
    } else {
      const finds = compileAll(request.rules);
      parentPort!.postMessage({ id: request.id, compiled: true } satisfies RuleAnswer);
      const began = performance.now();
      const answer = { id: request.id, hits: [] as Array<[number, number, number]>, spentMs: 0, exhausted: false };
      for (const [index, find] of finds.entries()) {
        if (performance.now() - began >= request.limitMs) {
          answer.exhausted = true;
          break;
        }
        for (const [start, end] of find(request.text)) answer.hits.push([index, start, end]);
      }
      answer.spentMs = performance.now() - began;
      parentPort!.postMessage(answer satisfies RuleAnswer);
    }
  });
}
