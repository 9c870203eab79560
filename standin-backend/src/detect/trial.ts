import { setTimeout as sleep } from 'node:timers/promises';
import type { EventStream } from '../http/respond.ts';
import type { DetectTrial } from '../state.ts';
import type { RunSink } from './run.ts';

/**
 * Hands a run's events to the stream as the test hooks ask: each after a pause, and none after
 * the cut. Without a trial set it passes every event on at once.
 */
export class TrialSink implements RunSink {
  private queue: Promise<void> = Promise.resolve();
  private sent = 0;

  constructor(
    private readonly stream: EventStream,
    private readonly trial: DetectTrial,
    private readonly signal: AbortSignal,
  ) {}

  send(event: string, data: unknown): void {
    if (this.trial.eventDelayMs === 0 && this.trial.cutAfterEvents === null) {
      this.stream.send(event, data);
      return;
    }
    this.queue = this.queue.then(async () => {
      if (this.trial.eventDelayMs > 0) await sleep(this.trial.eventDelayMs, undefined, { signal: this.signal }).catch(() => undefined);
      if (this.signal.aborted) return;
      if (this.trial.cutAfterEvents !== null && this.sent >= this.trial.cutAfterEvents) {
        this.stream.end();
        return;
      }
      this.sent++;
      this.stream.send(event, data);
    });
  }

  /** Resolves once every event sent so far has gone out (or been dropped). */
  drained(): Promise<void> {
    return this.queue;
  }
}
