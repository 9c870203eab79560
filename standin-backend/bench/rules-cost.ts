// What rules cost the service, through the real executable over loopback HTTP:
// - importing a CSV of 1,000 heavy pattern rules (about 200 KB), and the slowest answer to
//   GET /api/settings sent every 50 ms while the import runs;
// - detection runs of the English sample letter with the 500 imported rules enabled;
// - detection runs of the letter with a single enabled rule.
import { sampleLetter } from '../src/samples.ts';
import { readEvents, type RunningBackend, startBackend, uploadForm } from '../test/harness.ts';

// Long counted repetitions of Unicode classes: each compiles to a large program.
function heavyPattern(i: number): string {
  const word = '[\\p{L}\\p{N}]{1,200}';
  return `${Array.from({ length: 8 }, () => word).join('\\s')}\\sFall${i}`;
}

async function run(backend: RunningBackend, docId: string): Promise<string> {
  const started = performance.now();
  const response = await backend.api('POST', `/documents/${docId}/detect`, { headers: { Accept: 'text/event-stream' } });
  const events = await readEvents(response);
  const complete = events.find((e) => e.event === 'complete')?.data;
  const limited = events.some((e) => e.event === 'stage_warning' && e.data.reason === 'rules_time_limit');
  return `${(performance.now() - started).toFixed(0)} ms (backend ${complete?.duration_ms} ms)${limited ? ', rule time ran out' : ''}`;
}

const backend = await startBackend({ token: 'bench-token' });
try {
  const rows = Array.from({ length: 1000 }, (_, i) => `"${heavyPattern(i)}",always_flag,CASE_NUMBER,regex`);
  const csv = ['term,kind,pii_type,rule_type', ...rows].join('\n');
  let importing = true;
  const settingsMs: number[] = [];
  const probe = (async () => {
    while (importing) {
      const sent = performance.now();
      try {
        await backend.json('GET', '/settings');
        settingsMs.push(performance.now() - sent);
      } catch (error) {
        console.log(`GET /api/settings failed during the import: ${error}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  })();
  const started = performance.now();
  const response = await backend.api('POST', '/rules/import', { rawBody: uploadForm({}, { name: 'rules.csv', type: 'text/csv', content: csv }) });
  const result = await response.json();
  const importMs = performance.now() - started;
  importing = false;
  await probe;
  console.log(`import of ${rows.length} heavy patterns (${(Buffer.byteLength(csv) / 1024).toFixed(0)} KB): ${importMs.toFixed(0)} ms, ${result.imported} imported, ${result.errors?.length} row errors`);
  console.log(`GET /api/settings during the import: ${settingsMs.length} answers, slowest ${Math.max(...settingsMs).toFixed(0)} ms`);

  const letter = await backend.json('POST', '/documents/sample', { body: { lang: 'en' } });
  for (let i = 1; i <= 3; i++) console.log(`letter, ${result.imported} pattern rules, run ${i}: ${await run(backend, letter.id)}`);

  for (const rule of (await backend.json('GET', '/rules')).rules) await backend.json('DELETE', `/rules/${rule.id}`);
  await backend.json('POST', '/rules', { body: { term: 'Falkenflug', kind: 'always_flag', pii_type: 'ORGANIZATION', rule_type: 'term' } });
  for (let i = 1; i <= 5; i++) console.log(`letter, one rule, run ${i}: ${await run(backend, letter.id)}`);
} finally {
  await backend.stop();
}
