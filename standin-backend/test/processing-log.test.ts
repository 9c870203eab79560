import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { detect, paste, pdfWords, type RunningBackend, startBackend } from './harness.ts';

describe('the processing log', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());
  beforeEach(async () => {
    await backend.json('POST', '/security/delete-all-data');
  });

  async function fillLog() {
    const doc = await paste(backend, 'Anna Schmidt, anna@example.de');
    await detect(backend, doc.id);
    await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
    await backend.json('POST', '/anonymization/deanonymize', { body: { project_id: 'default', text: '[PERSON_1]' } });
    return doc;
  }

  async function page(query = '') {
    return backend.json('GET', `/processing-log?${query}`);
  }

  test('records operations newest first, with counts but no document content', async () => {
    const doc = await fillLog();
    const { entries, total } = await page('limit=50&offset=0');
    assert.deepEqual(
      entries.map((e: any) => e.operation),
      ['text_deanonymized', 'document_anonymized', 'detection_completed', 'document_created', 'delete_all_data'],
    );
    assert.equal(total, 5);
    const created = entries.find((e: any) => e.operation === 'document_created');
    assert.equal(created.document_id, doc.id);
    assert.equal(created.project_id, 'default');
    assert.ok(!Number.isNaN(Date.parse(created.created_at)));
    assert.ok(!JSON.stringify(entries).includes('anna@example.de'));
    assert.ok(!JSON.stringify(entries).includes('Anna Schmidt'));
  });

  test('filters by operation, project and dates, and pages with limit and offset', async () => {
    await fillLog();
    const other = await backend.json('POST', '/projects', { body: { name: 'Other' } });
    assert.equal((await page('operation=document_created')).total, 1);
    assert.equal((await page(`project_id=${other.id}`)).total, 1);
    assert.equal((await page('project_id=default')).total, 4);
    const tomorrow = new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);
    assert.equal((await page(`date_from=${tomorrow}T00:00:00`)).total, 0);
    assert.equal((await page(`date_to=${tomorrow}T00:00:00`)).total, 6);
    const second = await page('limit=2&offset=2');
    assert.deepEqual([second.entries.length, second.total], [2, 6]);
    const bad = await backend.api('GET', '/processing-log?limit=lots');
    assert.equal(bad.status, 422);
  });

  test('verify reports an intact chain as ok', async () => {
    await fillLog();
    assert.deepEqual(await backend.json('GET', '/processing-log/verify'), { status: 'ok', first_broken_seq: null });
  });

  for (const [action, expected] of [
    ['alter', (seqs: number[]) => ({ status: 'broken', first_broken_seq: seqs[1] })],
    ['remove', (seqs: number[]) => ({ status: 'broken', first_broken_seq: seqs[2] })],
    ['truncate', () => ({ status: 'head_mismatch', first_broken_seq: null })],
  ] as const) {
    test(`verify detects an entry that was ${action === 'truncate' ? 'cut off the end' : `${action}d`}`, async () => {
      await fillLog();
      const seqs = (await page()).entries.map((e: any) => e.seq).reverse();
      const target = action === 'truncate' ? seqs.at(-1) : seqs[1];
      await backend.json('POST', '/test/processing-log/tamper', { body: { action, seq: target } });
      assert.deepEqual(await backend.json('GET', '/processing-log/verify'), expected(seqs));
    });
  }

  for (const action of ['truncate', 'remove', 'alter'] as const) {
    test(`damage by ${action} stays detected after the next operations`, async () => {
      await fillLog();
      const seqs = (await page()).entries.map((e: any) => e.seq).reverse();
      await backend.json('POST', '/test/processing-log/tamper', { body: { action, seq: action === 'truncate' ? seqs.at(-2) : seqs[1] } });
      await paste(backend, 'Ein ganz gewöhnlicher Vorgang');
      await backend.json('POST', '/projects', { body: { name: 'Danach' } });
      assert.notEqual((await backend.json('GET', '/processing-log/verify')).status, 'ok');
    });
  }

  test('entries name projects and documents that still exist; deleted ones appear by their id', async () => {
    const project = await backend.json('POST', '/projects', { body: { name: 'Mandantin Weiß' } });
    const kept = await backend.json('POST', '/documents/paste', { body: { text: 'Bleibt', filename: 'bleibt.txt', project_id: project.id } });
    const gone = await backend.json('POST', '/documents/paste', { body: { text: 'Geht', filename: 'Brief an Jürgen.txt', project_id: project.id } });
    const named = (e: any) => [e.operation, e.project_name, e.document_filename];
    assert.deepEqual((await page(`project_id=${project.id}`)).entries.map(named), [
      ['document_created', 'Mandantin Weiß', 'Brief an Jürgen.txt'],
      ['document_created', 'Mandantin Weiß', 'bleibt.txt'],
      ['project_created', 'Mandantin Weiß', null],
    ]);
    await backend.json('DELETE', `/documents/${gone.id}`);
    const afterDocument = (await page(`project_id=${project.id}`)).entries;
    assert.deepEqual(afterDocument.find((e: any) => e.document_id === gone.id && e.operation === 'document_created').document_filename, null);
    assert.equal(afterDocument.find((e: any) => e.document_id === kept.id).document_filename, 'bleibt.txt');
    await backend.json('DELETE', `/projects/${project.id}`);
    const afterProject = (await page(`project_id=${project.id}`)).entries;
    assert.ok(afterProject.length > 0);
    for (const entry of afterProject) assert.deepEqual([entry.project_id, entry.project_name, entry.document_filename], [project.id, null, null]);
    const csv = await (await backend.api('GET', '/processing-log/export?format=csv&lang=en')).text();
    const pdf = pdfWords(Buffer.from(await (await backend.api('GET', '/processing-log/export?format=pdf&lang=en')).arrayBuffer())).text;
    for (const name of ['Mandantin', 'Jürgen', 'bleibt']) assert.ok(!csv.includes(name) && !pdf.includes(name), name);
    assert.ok(csv.includes(project.id) && pdf.includes(project.id));
    assert.equal((await backend.json('GET', '/processing-log/verify')).status, 'ok');
  });

  test('a key restore keeps the log checkable: the change is logged, and a cut before or after it is detected', async () => {
    const cases = [
      { name: 'intact', cutBefore: false, afterRestore: 'ok' },
      { name: 'cut before the restore', cutBefore: true, afterRestore: 'head_mismatch' },
    ] as const;
    for (const [index, c] of cases.entries()) {
      await backend.json('POST', '/security/delete-all-data');
      await backend.json('POST', '/rules', { body: { term: `Regel ${index}`, kind: 'never_flag' } });
      await backend.json('POST', '/rules', { body: { term: `Regel ${index}b`, kind: 'never_flag' } });
      if (c.cutBefore) await backend.json('POST', '/test/processing-log/tamper', { body: { action: 'truncate', seq: (await page()).entries[0].seq } });
      const newKey = Buffer.alloc(32, index + 7).toString('base64');
      await backend.json('POST', '/security/key', { body: { key_base64: newKey } });
      assert.equal((await backend.json('GET', '/processing-log/verify')).status, c.afterRestore, c.name);
      assert.equal((await page()).entries[0].operation, 'key_restored', c.name);
      await backend.json('POST', '/security/key', { body: { key_base64: newKey } });
      assert.equal((await page('operation=key_restored')).total, 1, `${c.name}: the same key again changes nothing`);
      await backend.json('POST', '/projects', { body: { name: `Danach ${index}` } });
      assert.equal((await backend.json('GET', '/processing-log/verify')).status, c.afterRestore, `${c.name}: after the next operation`);
      const entries = (await page()).entries;
      await backend.json('POST', '/test/processing-log/tamper', { body: { action: 'truncate', seq: entries[0].seq } });
      assert.equal((await backend.json('GET', '/processing-log/verify')).status, 'head_mismatch', `${c.name}: cut after the restore`);
    }
  });

  test('exports the filtered log as CSV and PDF and records the export', async () => {
    await fillLog();
    const csv = await backend.api('GET', '/processing-log/export?operation=document_created&format=csv&lang=en');
    assert.equal(csv.status, 200);
    const lines = (await csv.text()).replace(/^\ufeff/, '').trim().split('\r\n');
    assert.equal(lines.length, 2);
    assert.match(lines[1]!, /document_created/);
    const pdf = await backend.api('GET', '/processing-log/export?format=pdf&lang=de');
    assert.equal(pdf.headers.get('content-type'), 'application/pdf');
    assert.equal(Buffer.from(await pdf.arrayBuffer()).subarray(0, 5).toString(), '%PDF-');
    assert.equal((await page('operation=log_exported')).total, 2);
    const bad = await backend.api('GET', '/processing-log/export?format=xlsx&lang=en');
    assert.equal(bad.status, 422);
  });
});
