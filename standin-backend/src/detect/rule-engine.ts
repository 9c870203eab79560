import { Worker } from 'node:worker_threads';
import type { DetectionRule } from '../../../frontend/src/lib/api/types.ts';
import type { Candidate } from './candidate.ts';
import { NeverFlag, type Occurrence } from './never-flag.ts';
import type { RuleAnswer, RuleQuestion, RuleRequest, RuleWorkerData } from './rule-worker.ts';

/** The rule time of one run: past it, rules not yet applied are left out and the run says so. */
export const RULE_TIME_LIMIT_MS = 15_000;
// A single pattern over a long text cannot be interrupted in the worker; past this margin the worker is stopped.
const STOP_MARGIN_MS = 2_000;

/**
 * One run's rules, matched in a worker thread of their own. The worker is this very program started
 * again as a thread (main.ts tells the two apart), so the bundled executable needs no second file.
 */
export class RuleEngine {
  /** Whether some rule did not have its turn because the run's rule time ran out. */
  exhausted = false;
  private readonly worker: Worker | null;
  private readonly pending = new Map<number, (answer: RuleAnswer | null) => void>();
  private nextId = 0;
  private spentMs = 0;

  constructor(
    private readonly rules: readonly DetectionRule[],
    private readonly limitMs: number,
  ) {
    if (rules.length === 0) {
      this.worker = null;
      return;
    }
    const data: RuleWorkerData = { role: 'rules', rules: [...rules], limitMs };
    this.worker = new Worker(process.argv[1]!, { workerData: data, stdout: false, stderr: false });
    this.worker.on('message', (answer: RuleAnswer) => this.settle(answer.id, answer));
    this.worker.on('error', () => this.stop());
    this.worker.on('exit', () => this.stop());
  }

  /** The enabled rules of a run; no worker is started when there are none. */
  static forRun(rules: Iterable<DetectionRule>, limitMs = RULE_TIME_LIMIT_MS): RuleEngine {
    return new RuleEngine([...rules].filter((rule) => rule.enabled), limitMs);
  }

  /**
   * Every match of the rules in the text: an always-flag rule's as a finding of its type or custom
   * label, a never-flag rule's as the place it dismisses findings in.
   */
  async matches(text: string): Promise<{ flagged: Candidate[]; neverFlag: NeverFlag }> {
    const answer = this.rules.length > 0 ? await this.ask({ op: 'find', text }) : null;
    const flagged: Candidate[] = [];
    const occurrences: Occurrence[] = [];
    for (const [index, start, end] of answer?.hits ?? []) {
      const rule = this.rules[index]!;
      if (rule.kind === 'never_flag') {
        occurrences.push({ start, end, rule });
        continue;
      }
      flagged.push({
        start,
        end,
        type: rule.label ? 'OTHER' : (rule.pii_type as Candidate['type']),
        confidence: 0.99,
        source: 'rule',
        ruleId: rule.id,
        ...(rule.label ? { customLabel: rule.label } : {}),
      });
    }
    return { flagged, neverFlag: new NeverFlag(occurrences) };
  }

  close(): void {
    void this.worker?.terminate();
    this.stop();
  }

  private ask(request: RuleQuestion): Promise<RuleAnswer | null> {
    if (!this.worker || this.exhausted) return Promise.resolve(null);
    const id = this.nextId++;
    return new Promise((resolve) => {
      const timer = setTimeout(() => this.close(), Math.max(0, this.limitMs - this.spentMs) + STOP_MARGIN_MS);
      this.pending.set(id, (answer) => {
        clearTimeout(timer);
        resolve(answer);
      });
      this.worker!.postMessage({ ...request, id } as RuleRequest);
    });
  }

  private settle(id: number, answer: RuleAnswer | null): void {
    if (answer) {
      this.spentMs = answer.spentMs;
      if (answer.exhausted) this.exhausted = true;
    }
    this.pending.get(id)?.(answer);
    this.pending.delete(id);
  }

  /** Answers every open question with nothing: a stopped worker finds no match and dismisses nothing. */
  private stop(): void {
    if (this.pending.size > 0) this.exhausted = true;
    for (const id of [...this.pending.keys()]) this.settle(id, null);
  }
}
