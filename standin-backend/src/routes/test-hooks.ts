import type { Backend } from '../backend.ts';
import { readJsonObject } from '../http/body.ts';
import { notFound } from '../http/errors.ts';
import { invalid } from '../http/errors.ts';
import { dropIdleRuleThreads } from '../detect/rule-threads.ts';
import { oneOf, optionalBoolean, optionalNumber, requiredInteger, requiredString } from '../http/fields.ts';
import { sendJson } from '../http/respond.ts';
import type { Router } from '../http/router.ts';

/**
 * Test builds only: damages the processing log as someone with access to its storage could, and
 * makes detection runs slow or failing, so that tests can watch a run stream, cancel it or see it break.
 */
export function testHookRoutes(router: Router, backend: Backend): void {
  router.add('POST', '/test/processing-log/tamper', async ({ req, res }) => {
    const body = await readJsonObject(req);
    const action = oneOf(requiredString(body, 'action'), ['alter', 'remove', 'truncate'] as const, 'action')!;
    const seq = requiredInteger(body, 'seq', 1, Number.MAX_SAFE_INTEGER);
    if (!backend.store.log.tamper(action, seq)) throw notFound('No such log entry.', 'LOG_ENTRY_NOT_FOUND');
    sendJson(res, 200, { tampered: true });
  });

  router.add('POST', '/test/detect-trial', async ({ req, res }) => {
    const body = await readJsonObject(req);
    const failures = body.failures ?? [];
    if (!Array.isArray(failures)) throw invalid('failures must be a list.');
    backend.store.detectTrial = {
      eventDelayMs: optionalNumber(body, 'event_delay_ms', 0, 60_000) ?? 0,
      failures: failures.map((failure: Record<string, unknown>) => ({
        status: requiredInteger(failure, 'status', 400, 599),
        detail: requiredString(failure, 'detail'),
      })),
      cutAfterEvents: optionalNumber(body, 'cut_after_events', 0, 1_000_000) ?? null,
      ruleTimeLimitMs: optionalNumber(body, 'rule_time_limit_ms', 0, 600_000) ?? null,
    };
    // The next run starts a rule thread of its own and compiles every rule, as the first run after a start does.
    if (optionalBoolean(body, 'cold_rule_threads')) dropIdleRuleThreads();
    sendJson(res, 200, { ok: true });
  });
}
