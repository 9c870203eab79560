import { Worker } from 'node:worker_threads';
import type { DetectionRule } from '../../../frontend/src/lib/api/types.ts';
import type { RuleProblem } from '../rules.ts';
import type { RuleAnswer, RuleRequest, RuleWorkerData } from './rule-worker.ts';

// Threads idle between runs, warm: starting one loads the whole program again (half a second and
// more on a busy machine), and each keeps the rules it compiled. Two serve a run and a rule check at once.
const MAX_IDLE = 2;

type Question = Extract<RuleRequest, { id: number }>;
/** A question as the caller puts it; the thread numbers it. */
type Asked = Question extends infer Q ? (Q extends Question ? Omit<Q, 'id'> : never) : never;
type Answer = Exclude<RuleAnswer, { compiled: true }>;

/**
 * One rule worker: this very program started again as a thread (main.ts tells the two apart), so the
 * bundled executable needs no second file. A thread serves one caller at a time.
 */
export class RuleThread {
  private readonly worker: Worker;
  private readonly pending = new Map<number, { settle: (answer: Answer | null) => void; compiled?: () => void }>();
  private nextId = 0;
  private ended = false;

  constructor() {
    const data: RuleWorkerData = { role: 'rules' };
    this.worker = new Worker(process.argv[1]!, { workerData: data, stdout: false, stderr: false });
    this.worker.on('message', (answer: RuleAnswer) => {
      const waiting = this.pending.get(answer.id);
      if ('compiled' in answer) return waiting?.compiled?.();
      this.pending.delete(answer.id);
      waiting?.settle(answer);
    });
    this.worker.on('error', () => this.end());
    this.worker.on('exit', () => this.end());
  }

  get usable(): boolean {
    return !this.ended && this.pending.size === 0;
  }

  /** Asks a question; null when the thread ends first. `compiled` is called once a find's rules are compiled. */
  ask(question: Asked, compiled?: () => void): Promise<Answer | null> {
    if (this.ended) return Promise.resolve(null);
    const id = this.nextId++;
    return new Promise((settle) => {
      this.pending.set(id, { settle, ...(compiled ? { compiled } : {}) });
      this.worker.postMessage({ ...question, id });
    });
  }

  /** Compiles the rules ahead of need; a question asked later waits behind it in the thread. */
  prepare(rules: DetectionRule[]): void {
    if (!this.ended) this.worker.postMessage({ op: 'prepare', rules } satisfies RuleRequest);
  }

  /** Stops the thread, even within a pattern that cannot be interrupted; open questions get null. */
  terminate(): void {
    void this.worker.terminate();
    this.end();
  }

  /** Idle threads do not keep the process alive. */
  idle(idle: boolean): void {
    if (idle) this.worker.unref();
    else this.worker.ref();
  }

  private end(): void {
    this.ended = true;
    for (const [id, { settle }] of [...this.pending]) {
      this.pending.delete(id);
      settle(null);
    }
  }
}

const idle: RuleThread[] = [];

/** A warm idle thread, or a new one. */
export function takeRuleThread(): RuleThread {
  let thread: RuleThread | undefined;
  while ((thread = idle.pop()) && !thread.usable);
  thread ??= new RuleThread();
  thread.idle(false);
  return thread;
}

/** Gives a thread back for the next caller; one that is stopped, busy or not needed goes. */
export function releaseRuleThread(thread: RuleThread): void {
  if (!thread.usable || idle.length >= MAX_IDLE) {
    thread.terminate();
    return;
  }
  thread.idle(true);
  idle.push(thread);
}

/** Test builds only: stops the idle threads, so that the next run starts cold. */
export function dropIdleRuleThreads(): void {
  for (const thread of idle.splice(0)) thread.terminate();
}

/** Compiles the rules in an idle thread, so that the next run finds them ready. */
export function prepareRules(rules: Iterable<DetectionRule>): void {
  const enabled = [...rules].filter((rule) => rule.enabled);
  if (enabled.length === 0) return;
  const thread = takeRuleThread();
  thread.prepare(enabled);
  releaseRuleThread(thread);
}

/** Checks patterns in a thread, each within what is left of a common time limit. */
export class PatternChecks {
  private readonly deadline: number;
  private thread: RuleThread | null = null;

  constructor(limitMs: number) {
    this.deadline = performance.now() + limitMs;
  }

  /** The pattern's problem, null for a good one, or 'check_time_limit' when the time ran out first. */
  async check(rule: Pick<DetectionRule, 'term' | 'rule_type' | 'case_sensitive' | 'whole_word'>): Promise<RuleProblem | null | 'check_time_limit'> {
    const left = this.deadline - performance.now();
    if (left <= 0) return 'check_time_limit';
    const thread = (this.thread ??= takeRuleThread());
    const timer = setTimeout(() => thread.terminate(), left);
    const answer = await thread.ask({ op: 'check', rule });
    clearTimeout(timer);
    if (answer && 'problem' in answer) return answer.problem;
    this.thread = null;
    return 'check_time_limit';
  }

  close(): void {
    if (this.thread) releaseRuleThread(this.thread);
    this.thread = null;
  }
}
