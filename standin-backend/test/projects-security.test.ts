import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { detect, paste, pdfWords, readEvents, type RunningBackend, startBackend } from './harness.ts';

async function anonymized(backend: RunningBackend, text: string, projectId?: string) {
  const doc = await paste(backend, text, projectId);
  await detect(backend, doc.id);
  const result = await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
  return { doc, result };
}

describe('projects', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  test('the built-in default project exists and cannot be renamed or deleted', async () => {
    const [first] = await backend.json('GET', '/projects');
    assert.deepEqual(first, { id: 'default', name: 'Default Project', document_count: 0, has_mapping: false, mapping_destroyed_at: null });
    for (const [method, body] of [['PATCH', { name: 'Mine' }], ['DELETE', undefined]] as const) {
      const response = await backend.api(method, '/projects/default', body ? { body } : {});
      assert.equal(response.status, 409, method);
    }
  });

  test('projects are created, renamed, counted and deleted with their documents', async () => {
    const project = await backend.json('POST', '/projects', { body: { name: '  Client A  ' } });
    assert.equal(project.name, 'Client A');
    assert.equal((await backend.json('PATCH', `/projects/${project.id}`, { body: { name: 'Client B' } })).name, 'Client B');
    const { doc } = await anonymized(backend, 'Mail an anna@example.de', project.id);
    const listed = await backend.json('GET', `/projects/${project.id}`);
    assert.deepEqual([listed.document_count, listed.has_mapping], [1, true]);
    assert.equal((await backend.api('PATCH', `/projects/${project.id}`, { body: { name: '   ' } })).status, 422);
    await backend.json('DELETE', `/projects/${project.id}`);
    assert.equal((await backend.api('GET', `/documents/${doc.id}`)).status, 404);
    assert.equal((await backend.api('GET', `/projects/${project.id}`)).status, 404);
  });

  test('a purged document keeps its mapping usable and loses its text', async () => {
    const { doc, result } = await anonymized(backend, 'Rückruf an +49 30 12345678 bitte.');
    await backend.json('POST', `/documents/${doc.id}/purge`, { body: { purge_mapping: false } });
    const record = await backend.json('GET', `/documents/${doc.id}`);
    assert.deepEqual([record.status, record.text], ['purged', '']);
    assert.deepEqual(await backend.json('GET', `/documents/${doc.id}/detections`), []);
    const restored = await backend.json('POST', '/anonymization/deanonymize', { body: { project_id: 'default', text: result.anonymized_text } });
    assert.equal(restored.restored_text, 'Rückruf an +49 30 12345678 bitte.');
    const detectPurged = await backend.api('POST', `/documents/${doc.id}/detect`);
    assert.equal(detectPurged.status, 409);
  });
});

describe('mappings, destruction and restorability', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  test('the mapping is exported as JSON and CSV', async () => {
    const project = await backend.json('POST', '/projects', { body: { name: 'Export' } });
    await anonymized(backend, 'Anna Schmidt schreibt an anna@example.de', project.id);
    assert.equal((await backend.json('GET', `/projects/${project.id}/mapping`)).entry_count, 2);
    const json = await backend.json('GET', `/projects/${project.id}/mapping/export?format=json&lang=en`);
    assert.deepEqual(json.entries.map((e: any) => [e.placeholder, e.original_text]).sort(), [['[EMAIL_1]', 'anna@example.de'], ['[PERSON_1]', 'Anna Schmidt']]);
    const csv = await backend.api('GET', `/projects/${project.id}/mapping/export?format=csv&lang=de`);
    const lines = (await csv.text()).replace(/^\ufeff/, '').trim().split('\r\n');
    assert.equal(lines[0], 'Platzhalter;Original;PII-Typ;Dokumente');
    assert.equal(lines.length, 3);
    assert.equal((await backend.api('GET', `/projects/${project.id}/mapping/export?format=xml&lang=en`)).status, 422);
  });

  test('destroying a mapping records it, makes restores impossible and yields a certificate', async () => {
    const project = await backend.json('POST', '/projects', { body: { name: 'Doomed' } });
    const { result } = await anonymized(backend, 'Anna Schmidt schreibt an anna@example.de', project.id);
    const destroyed = await backend.json('POST', `/projects/${project.id}/mapping/destroy`);
    assert.deepEqual([destroyed.placeholders_destroyed, destroyed.affected_documents], [2, 1]);
    const after = await backend.json('GET', `/projects/${project.id}`);
    assert.equal(after.has_mapping, false);
    assert.ok(after.mapping_destroyed_at);
    for (const [method, path, body] of [
      ['POST', `/projects/${project.id}/mapping/destroy`, undefined],
      ['GET', `/projects/${project.id}/mapping/export?format=json&lang=en`, undefined],
      ['POST', '/anonymization/deanonymize', { project_id: project.id, text: result.anonymized_text }],
    ] as const) {
      const response = await backend.api(method, path, body ? { body } : {});
      assert.equal(response.status, 404, path);
      assert.equal((await response.json()).error_code, 'MAPPING_NOT_FOUND', path);
    }
    const certificate = await backend.api('GET', `/projects/${project.id}/mapping/destruction-certificate?lang=de`);
    assert.equal(certificate.headers.get('content-type'), 'application/pdf');
    const pdf = Buffer.from(await certificate.arrayBuffer());
    assert.equal(pdf.subarray(0, 5).toString(), '%PDF-');
    // It vouches for what Quelda stored, not for copies exported before.
    const letters = (text: string) => text.replace(/\s+/g, '');
    const words = letters(pdfWords(pdf).text);
    for (const sentence of ['Diese Bescheinigung gilt für die gespeicherte Zuordnung', 'Zuvor exportierte Kopien der Zuordnung erfasst sie nicht.']) {
      assert.ok(words.includes(letters(sentence)), words);
    }
    const report = await backend.json('GET', '/anonymization/restorability-check');
    assert.ok(report.destroyed_projects.some((p: any) => p.project_id === project.id));
    const { result: again } = await anonymized(backend, 'Neu: Max Mustermann', project.id);
    assert.equal(again.anonymized_text, 'Neu: [PERSON_2]', 'numbers of a destroyed mapping are not reused');
  });

  test('the restorability check counts restorable documents and names the stale ones', async () => {
    await backend.json('POST', '/security/delete-all-data');
    const empty = await backend.json('GET', '/anonymization/restorability-check');
    assert.deepEqual(empty, { checked: 0, ok: 0, findings: [], mapping_findings: [], destroyed_projects: [] });
    await anonymized(backend, 'Anna Schmidt');
    const { doc } = await anonymized(backend, 'Max Mustermann');
    const [detection] = await backend.json('GET', `/documents/${doc.id}/detections`);
    await backend.json('PATCH', `/documents/${doc.id}/detections/${detection.id}`, { body: { status: 'rejected' } });
    const report = await backend.json('GET', '/anonymization/restorability-check');
    assert.deepEqual([report.checked, report.ok], [2, 1]);
    assert.deepEqual(report.findings, [{ document_id: doc.id, filename: 'pasted-text.txt', project_name: 'Default Project', status: 'stale' }]);
  });
});

describe('security', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  test('the key is exported, re-imported, and a different key is refused while data exists', async () => {
    assert.deepEqual(await backend.json('GET', '/security/status'), { has_key: true, key_recovery_needed: false });
    const { key_base64 } = await backend.json('GET', '/security/key');
    assert.equal(Buffer.from(key_base64, 'base64').length, 32);
    await paste(backend, 'some data');
    assert.equal((await backend.api('POST', '/security/key', { body: { key_base64: `  ${key_base64}\n` } })).status, 200);
    const other = Buffer.alloc(32, 1).toString('base64');
    const mismatch = await backend.api('POST', '/security/key', { body: { key_base64: other } });
    assert.equal((await mismatch.json()).error_code, 'KEY_MISMATCH');
    for (const bad of ['not a key', Buffer.alloc(16).toString('base64')]) {
      const response = await backend.api('POST', '/security/key', { body: { key_base64: bad } });
      assert.equal((await response.json()).error_code, 'INVALID_ENCRYPTION_KEY');
    }
    await backend.json('POST', '/security/delete-all-data');
    assert.equal((await backend.api('POST', '/security/key', { body: { key_base64: other } })).status, 200);
    assert.equal((await backend.json('GET', '/security/key')).key_base64, other);
  });

  test('delete-all removes documents, projects, rules and the log but keeps settings', async () => {
    await backend.json('PUT', '/settings', { body: { ui_language: 'de' } });
    const project = await backend.json('POST', '/projects', { body: { name: 'Gone' } });
    await anonymized(backend, 'Anna Schmidt', project.id);
    await backend.json('POST', '/rules', { body: { term: 'Gone Rule', kind: 'never_flag', pii_type: null, case_sensitive: false, whole_word: true, rule_type: 'term', label: null } });
    await backend.json('POST', '/security/delete-all-data');
    assert.deepEqual((await backend.json('GET', '/projects')).map((p: any) => p.id), ['default']);
    assert.deepEqual((await backend.json('GET', '/rules')).rules, []);
    const log = await backend.json('GET', '/processing-log');
    assert.deepEqual(log.entries.map((e: any) => e.operation), ['delete_all_data']);
    assert.equal((await backend.json('GET', '/settings')).ui_language, 'de');
  });
});

describe('crash reports', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  const report = { error_type: 'TypeError', frames: [{ file: 'assets/index.js', line: 12, function: 'render' }] };

  test('reports queue only while crash reporting is on, and switching off drops them', async () => {
    const marker = join(backend.dataDir, 'crash-reports', '.enabled');
    assert.deepEqual(await backend.json('POST', '/crash-reports', { body: report }), { queued: false });
    await backend.json('PUT', '/settings', { body: { crash_reporting_enabled: 'true' } });
    assert.ok(existsSync(marker), 'the shell finds crash reporting enabled');
    await backend.json('POST', '/crash-reports', { body: report });
    assert.equal((await backend.json('GET', '/crash-reports/status')).queued_count, 1);
    await backend.json('PUT', '/settings', { body: { crash_reporting_enabled: 'false' } });
    assert.equal((await backend.json('GET', '/crash-reports/status')).queued_count, 0);
    assert.ok(!existsSync(marker));
    const operations = (await backend.json('GET', '/processing-log')).entries.map((e: any) => e.operation);
    assert.deepEqual(operations.slice(0, 2), ['crash_reporting_disabled', 'crash_reporting_enabled']);
  });

  test('a report with content beyond the allowed fields is refused', async () => {
    for (const body of [{ error_type: 'x'.repeat(129), frames: [] }, { error_type: 'E', frames: [{ file: 'a', line: -1, function: 'f' }] }, { error_type: 'E' }]) {
      assert.equal((await backend.api('POST', '/crash-reports', { body })).status, 422, JSON.stringify(body));
    }
  });

  test('samples hold one report per source', async () => {
    const { samples } = await backend.json('GET', '/crash-reports/sample');
    assert.deepEqual(Object.keys(samples), ['backend', 'host', 'frontend']);
    assert.equal(samples.host.schema, 'quelda-crash-report/1');
  });
});

describe('models', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend({ args: ['--models-missing', '--download-step-ms', '1'] });
  });
  after(() => backend.stop());

  test('a thorough run warns while the context model is missing', async () => {
    const doc = await paste(backend, 'Anna Schmidt');
    const warnings = (await detect(backend, doc.id)).filter((e) => e.event === 'stage_warning');
    assert.deepEqual(warnings.map((e) => e.data.reason), ['slm_not_downloaded']);
  });

  test('the download stream reports progress for every missing model and leaves them downloaded', async () => {
    const before = await backend.json('GET', '/models/status');
    const names = Object.keys(before.models);
    assert.ok(names.every((n) => before.models[n].downloaded === false));
    assert.equal(before.total_download_mb, names.reduce((sum, n) => sum + before.models[n].size_mb, 0));
    const response = await backend.api('POST', '/models/download', { headers: { Accept: 'text/event-stream' } });
    const events = await readEvents(response);
    assert.deepEqual(events.at(-1), { event: 'complete', data: { failed: 0 } });
    for (const name of names) {
      const progress = events.filter((e) => e.event === 'model_progress' && e.data.model_name === name).map((e) => e.data);
      assert.ok(progress.length > 2, name);
      assert.deepEqual([progress.at(-1).status, progress.at(-1).percentage], ['complete', 100]);
      assert.ok(progress.every((p, i) => i === 0 || p.downloaded_bytes >= progress[i - 1].downloaded_bytes));
    }
    const after = await backend.json('GET', '/models/status');
    assert.ok(names.every((n) => after.models[n].downloaded));
    assert.equal(after.total_download_mb, 0);
  });
});

describe('a model download that fails once', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend({ args: ['--models-missing', '--download-step-ms', '1', '--fail-model-download', 'gliner2-multi'] });
  });
  after(() => backend.stop());

  test('reports the failure, keeps the others, and succeeds on the retry', async () => {
    const download = async () =>
      readEvents(await backend.api('POST', '/models/download', { headers: { Accept: 'text/event-stream' } }));
    const first = await download();
    assert.deepEqual(first.filter((e) => e.event === 'model_error'), [
      { event: 'model_error', data: { model_name: 'gliner2-multi', message: 'Simulated network failure' } },
    ]);
    assert.deepEqual(first.at(-1), { event: 'complete', data: { failed: 1 } });
    const between = await backend.json('GET', '/models/status');
    assert.deepEqual(Object.keys(between.models).filter((n) => !between.models[n].downloaded), ['gliner2-multi']);
    assert.equal(between.total_download_mb, 780);

    const retry = await download();
    assert.deepEqual([...new Set(retry.filter((e) => e.event === 'model_progress').map((e) => e.data.model_name))], ['gliner2-multi']);
    assert.deepEqual(retry.at(-1), { event: 'complete', data: { failed: 0 } });
  });
});

describe('a model download that fails once, cancelled after its failure', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend({ args: ['--models-missing', '--download-step-ms', '20', '--fail-model-download', 'gliner2-multi'] });
  });
  after(() => backend.stop());

  test('leaves the failure to the next attempt, which runs to its end', async () => {
    // The client goes away once it has seen the failure, while later models still stream.
    const cancelled = new AbortController();
    const first = await fetch(`${backend.url}/api/models/download`, {
      method: 'POST',
      headers: { 'X-Quelda-Token': backend.token!, Accept: 'text/event-stream' },
      signal: cancelled.signal,
    });
    await readEvents(first, (event) => {
      if (event.event === 'model_error') cancelled.abort();
    }).catch((error) => assert.equal(error.name, 'AbortError'));
    assert.ok(cancelled.signal.aborted, 'the first attempt met the failure');

    const download = async () =>
      readEvents(await backend.api('POST', '/models/download', { headers: { Accept: 'text/event-stream' } }));
    const second = await download();
    assert.deepEqual(second.filter((e) => e.event === 'model_error').map((e) => e.data.model_name), ['gliner2-multi']);
    assert.deepEqual(second.at(-1), { event: 'complete', data: { failed: 1 } });
    const third = await download();
    assert.deepEqual(third.at(-1), { event: 'complete', data: { failed: 0 } });
  });
});
