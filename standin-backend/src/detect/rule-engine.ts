import type { DetectionRule } from '../../../frontend/src/lib/api/types.ts';
import type { Candidate } from './candidate.ts';
import { NeverFlag, type Occurrence } from './never-flag.ts';
import { releaseRuleThread, type RuleThread, takeRuleThread } from './rule-threads.ts';
import type { FindAnswer } from './rule-worker.ts';

/** The rule time of one run: past it, rules not yet applied are left out and the run says so. */
export const RULE_TIME_LIMIT_MS = 15_000;
// A single pattern over a long text cannot be interrupted in the worker; past this margin the worker is stopped.
const STOP_MARGIN_MS = 2_000;

/**
 * One run's rules, matched in a rule thread (rule-threads.ts). The rule time counts from when the
 * thread has the rules compiled: compiling is a cost of the rules, not of the document, and a warm
 * thread has most of them already.
 */
export class RuleEngine {
  /** Whether some rule did not have its turn because the run's rule time ran out. */
  exhausted = false;
  private thread: RuleThread | null = null;

  constructor(
    private readonly rules: readonly DetectionRule[],
    private readonly limitMs: number,
  ) {}

  /** The enabled rules of a run; no thread is asked when there are none. */
  static forRun(rules: Iterable<DetectionRule>, limitMs = RULE_TIME_LIMIT_MS): RuleEngine {
    return new RuleEngine([...rules].filter((rule) => rule.enabled), limitMs);
  }

  /**
   * Every match of the rules in the text: an always-flag rule's as a finding of its type or custom
   * label, a never-flag rule's as the place it dismisses findings in.
   */
  async matches(text: string): Promise<{ flagged: Candidate[]; neverFlag: NeverFlag }> {
    const answer = this.rules.length > 0 ? await this.find(text) : null;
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

  /** Ends the run's use of its thread; a thread still at work (the run was stopped) is stopped with it. */
  close(): void {
    const thread = this.thread;
    this.thread = null;
    if (thread && !thread.usable) thread.terminate();
  }

  private async find(text: string): Promise<FindAnswer | null> {
    const thread = (this.thread = takeRuleThread());
    let timer: NodeJS.Timeout | undefined;
    const answer = await thread.ask({ op: 'find', rules: [...this.rules], text, limitMs: this.limitMs }, () => {
      timer = setTimeout(() => thread.terminate(), this.limitMs + STOP_MARGIN_MS);
    });
    clearTimeout(timer);
    if (this.thread === thread) {
      this.thread = null;
      releaseRuleThread(thread);
    }
    if (!answer || !('hits' in answer)) {
      this.exhausted = true;
      return null;
    }
    if (answer.exhausted) this.exhausted = true;
    return answer;
  }
}
