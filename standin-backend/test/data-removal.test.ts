import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { detect, paste, type RunningBackend, startBackend } from './harness.ts';

const FRONTEND_REPORT = { error_type: 'TypeError', frames: [{ file: 'assets/index.js', line: 12, function: 'render' }] };

/** Reports as the shell writes them into the shared folder, and one file that is not a report. */
function writeShellReports(dataDir: string, count: number): void {
  const folder = join(dataDir, 'crash-reports');
  mkdirSync(folder, { recursive: true });
  for (let i = 0; i < count; i++) writeFileSync(join(folder, `${String(1_765_000_000 + i).padStart(10, '0')}-host-0000abc${i}.json`), '{"attempts":0}');
  writeFileSync(join(folder, 'notes.txt'), 'not a report');
}

function shellReports(dataDir: string): string[] {
  return readdirSync(join(dataDir, 'crash-reports')).filter((name) => name.endsWith('.json'));
}

async function setCrashReporting(backend: RunningBackend, on: boolean) {
  await backend.json('PUT', '/settings', { body: { crash_reporting_enabled: String(on) } });
}

describe('deleted is deleted', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());
  beforeEach(async () => {
    await setCrashReporting(backend, false);
    await backend.json('POST', '/security/delete-all-data');
  });

  test('delete-all leaves no detection profile and no crash report, and keeps the crash setting', async () => {
    const rule = await backend.json('POST', '/rules', { body: { term: 'Mandant Weiß', kind: 'always_flag', pii_type: 'PERSON' } });
    await backend.json('POST', '/profiles', { body: { name: 'Kanzlei Weiß', pii_types: ['PERSON'], threshold: 0.5, detection_language: 'de', detection_depth: 'fast', rule_ids: [rule.id] } });
    await setCrashReporting(backend, true);
    writeShellReports(backend.dataDir, 2);
    await backend.json('POST', '/crash-reports', { body: FRONTEND_REPORT });
    assert.equal((await backend.json('GET', '/crash-reports/status')).queued_count, 3);
    await backend.json('POST', '/security/delete-all-data');
    assert.deepEqual((await backend.json('GET', '/profiles')).profiles, []);
    assert.deepEqual(shellReports(backend.dataDir), []);
    assert.ok(existsSync(join(backend.dataDir, 'crash-reports', 'notes.txt')), 'only reports go');
    assert.equal((await backend.json('GET', '/crash-reports/status')).queued_count, 0);
    assert.equal((await backend.json('GET', '/settings')).crash_reporting_enabled, 'true');
    assert.ok(existsSync(join(backend.dataDir, 'crash-reports', '.enabled')));
  });

  test("the status counts the shell's reports, and switching off removes them", async () => {
    await setCrashReporting(backend, true);
    writeShellReports(backend.dataDir, 2);
    assert.equal((await backend.json('GET', '/crash-reports/status')).queued_count, 2);
    await setCrashReporting(backend, false);
    assert.deepEqual(shellReports(backend.dataDir), []);
    assert.equal((await backend.json('GET', '/crash-reports/status')).queued_count, 0);
  });

  test('deleting documents removes the mapping entries no remaining document uses', async () => {
    const project = await backend.json('POST', '/projects', { body: { name: 'Akte' } });
    const docs = [];
    for (const text of ['Anna Schmidt schreibt an anna@example.de', 'Anna Schmidt ruft an']) {
      const doc = await paste(backend, text, project.id);
      await detect(backend, doc.id);
      await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
      docs.push(doc);
    }
    const originals = async () => (await backend.json('GET', `/projects/${project.id}/mapping`)).entries.map((e: any) => e.original_text).sort();
    assert.deepEqual(await originals(), ['Anna Schmidt', 'anna@example.de']);
    await backend.json('DELETE', `/documents/${docs[0]!.id}`);
    assert.deepEqual(await originals(), ['Anna Schmidt']);
    await backend.json('DELETE', `/documents/${docs[1]!.id}`);
    assert.equal((await backend.api('GET', `/projects/${project.id}/mapping`)).status, 404);
    assert.equal((await backend.json('GET', `/projects/${project.id}`)).has_mapping, false);
  });
});

describe('a crash-report marker left by the last run', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend({
      prepareDataDir: (dataDir) => {
        writeShellReports(dataDir, 1);
        writeFileSync(join(dataDir, 'crash-reports', '.enabled'), '');
      },
    });
  });
  after(() => backend.stop());

  test('is removed at start, since the setting starts off', async () => {
    assert.equal((await backend.json('GET', '/settings')).crash_reporting_enabled, 'false');
    assert.ok(!existsSync(join(backend.dataDir, 'crash-reports', '.enabled')));
  });
});
