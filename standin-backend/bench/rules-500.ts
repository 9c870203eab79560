// A detection run with 500 pattern rules through the real executable over loopback HTTP: how long
// GET /api/settings takes while the rules run, and how long the run takes in all.
import { readEvents, startBackend } from '../test/harness.ts';

const backend = await startBackend({ token: 'bench-token' });
try {
  // Patterns without a literal to anchor on: the slowest kind for a linear-time engine.
  for (let i = 0; i < 500; i++) {
    const body = { term: `(?:\\w+\\s+){1,4}Fall${i}`, kind: 'always_flag', pii_type: 'CASE_NUMBER', rule_type: 'regex', case_sensitive: false, whole_word: true, label: null };
    await backend.json('POST', '/rules', { body });
  }
  const text = 'Anna Schmidt wohnt in Berlin, Tel. 030 1234567, Akte AZ-17 1234x. '.repeat(460).slice(0, 30_000);
  const doc = await backend.json('POST', '/documents/paste', { body: { text } });
  const started = performance.now();
  let settingsMs: Promise<number> | null = null;
  const response = await backend.api('POST', `/documents/${doc.id}/detect`, { headers: { Accept: 'text/event-stream' } });
  const events = await readEvents(response, (event) => {
    if (event.event !== 'queue_wait') return;
    const sent = performance.now();
    settingsMs = backend.json('GET', '/settings').then(() => performance.now() - sent);
  });
  const complete = events.find((e) => e.event === 'complete')!.data;
  console.log(`text: ${text.length} characters, 500 pattern rules`);
  console.log(`GET /api/settings during the run answered after ${(await settingsMs!)?.toFixed(0)} ms`);
  console.log(`detection: ${complete.total_detections} detections in ${(performance.now() - started).toFixed(0)} ms (backend ${complete.duration_ms} ms)`);
  if (events.some((e) => e.event === 'stage_warning' && e.data.reason === 'rules_time_limit')) console.log('the rule time ran out');
} finally {
  await backend.stop();
}
