import type { Backend } from '../backend.ts';
import { readJsonObject } from '../http/body.ts';
import { notFound } from '../http/errors.ts';
import { oneOf, requiredInteger, requiredString } from '../http/fields.ts';
import { sendJson } from '../http/respond.ts';
import type { Router } from '../http/router.ts';

/** Test builds only: damages the processing log as someone with access to its storage could. */
export function testHookRoutes(router: Router, backend: Backend): void {
  router.add('POST', '/test/processing-log/tamper', async ({ req, res }) => {
    const body = await readJsonObject(req);
    const action = oneOf(requiredString(body, 'action'), ['alter', 'remove', 'truncate'] as const, 'action')!;
    const seq = requiredInteger(body, 'seq', 1, Number.MAX_SAFE_INTEGER);
    if (!backend.store.log.tamper(action, seq)) throw notFound('No such log entry.', 'LOG_ENTRY_NOT_FOUND');
    sendJson(res, 200, { tampered: true });
  });
}
