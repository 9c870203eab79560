import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { detect, paste, readEvents, type RunningBackend, type SseEvent, startBackend, uploadForm } from './harness.ts';

// Emoji and umlauts before the values: offsets must count UTF-16 code units, as the front end does.
const LETTER = [
  'Grüße 😀 aus dem Büro!',
  'Sehr geehrte Frau Anna Schmidt,',
  'bitte schreiben Sie an anna.schmidt@example.de oder rufen Sie +49 30 12345678 an.',
  'IBAN: DE89 3704 0044 0532 0130 00, Karte 4111 1111 1111 1111, Vertrag vom 14.03.2024.',
  'Ein Gruß von Anna Schmidt an Max Mustermann.',
].join('\n');

function eventsNamed(events: SseEvent[], name: string): any[] {
  return events.filter((e) => e.event === name).map((e) => e.data);
}

describe('a full round trip', () => {
  let backend: RunningBackend;
  let docId: string;
  let events: SseEvent[];
  before(async () => {
    backend = await startBackend();
    docId = (await paste(backend, LETTER)).id;
    events = await detect(backend, docId);
  });
  after(() => backend.stop());

  test('the pasted document is stored under the pasted-text name in the default project', async () => {
    const doc = await backend.json('GET', `/documents/${docId}`);
    assert.equal(doc.filename, 'pasted-text.txt');
    assert.equal(doc.char_count, LETTER.length);
    assert.equal(doc.text, LETTER);
    const listed = await backend.json('GET', '/projects/default/documents');
    assert.deepEqual(listed.map((d: any) => d.id), [docId]);
  });

  test('the stream runs through its stages and ends with complete', () => {
    const names = events.map((e) => e.event);
    assert.equal(names[0], 'queue_wait');
    assert.equal(names.at(-1), 'complete');
    const stages = events.filter((e) => e.event === 'stage_start').map((e) => e.data.stage);
    assert.deepEqual(stages, ['patterns', 'ner']);
    const progress = eventsNamed(events, 'stage_progress');
    assert.ok(progress.length > 0 && progress.every((p) => p.stage && p.message_key && p.total >= p.done));
    assert.equal(progress.at(-1).done, progress.at(-1).total);
  });

  test('every streamed detection covers its text at UTF-16 offsets', () => {
    const streamed = eventsNamed(events, 'detections_batch').flatMap((b) => b.detections);
    const types = new Set(streamed.map((d) => d.pii_type));
    for (const type of ['PERSON', 'EMAIL', 'PHONE', 'IBAN', 'CREDIT_CARD', 'DATE']) assert.ok(types.has(type), type);
    for (const d of streamed) assert.equal(LETTER.slice(d.start, d.end), d.text);
    assert.ok(streamed.some((d) => d.text === 'anna.schmidt@example.de'));
  });

  test('the stored list matches the stream and the completion counts', async () => {
    const stored = await backend.json('GET', `/documents/${docId}/detections`);
    const complete = eventsNamed(events, 'complete')[0];
    const streamedCount = eventsNamed(events, 'detections_batch').reduce((n, b) => n + b.detections.length, 0);
    assert.equal(stored.length, complete.total_detections);
    assert.equal(stored.length, streamedCount);
    assert.ok(stored.every((d: any) => d.status === 'pending' && typeof d.id === 'string' && !d.id.startsWith('local-')));
    const doc = await backend.json('GET', `/documents/${docId}`);
    assert.equal(doc.status, 'detected');
    assert.deepEqual(doc.detection_inputs, { language: 'both', depth: 'thorough', ruleSig: '' });
  });

  test('confirm, reject, anonymize and de-anonymize give the original back', async () => {
    const stored = await backend.json('GET', `/documents/${docId}/detections`);
    const email = stored.find((d: any) => d.pii_type === 'EMAIL');
    const date = stored.find((d: any) => d.pii_type === 'DATE');
    assert.equal((await backend.json('PATCH', `/documents/${docId}/detections/${email.id}`, { body: { status: 'confirmed' } })).status, 'confirmed');
    assert.equal((await backend.json('PATCH', `/documents/${docId}/detections/${date.id}`, { body: { status: 'rejected' } })).status, 'rejected');

    const result = await backend.json('POST', `/documents/${docId}/anonymize`, { body: {} });
    assert.ok(!result.anonymized_text.includes('anna.schmidt@example.de'));
    assert.ok(result.anonymized_text.includes('14.03.2024'), 'a rejected detection stays');
    assert.ok(result.anonymized_text.includes('[EMAIL_1]'));
    const anna = result.mapping.find((e: any) => e.original_text === 'Anna Schmidt');
    assert.equal(anna.occurrences, 2, 'one placeholder per entity');
    assert.equal(result.stats.total_replacements, result.mapping.reduce((n: number, e: any) => n + e.occurrences, 0));
    assert.equal(result.project_id, 'default');

    const restored = await backend.json('POST', '/anonymization/deanonymize', { body: { project_id: 'default', text: result.anonymized_text } });
    assert.equal(restored.restored_text, LETTER);
    assert.equal(restored.exact_restore, true);
    assert.deepEqual(restored.unmatched_placeholders, []);
    assert.equal(restored.replacements_made, result.stats.total_replacements);
  });

  test('a reply with unknown placeholders restores what it can and lists the rest', async () => {
    const reply = 'Dear [PERSON_1], see [PERSON_99] and [PERSON_99] and [EMAIL_7].';
    const restored = await backend.json('POST', '/anonymization/deanonymize', { body: { project_id: 'default', text: reply } });
    assert.deepEqual(restored.unmatched_placeholders, ['[PERSON_99]', '[EMAIL_7]']);
    assert.equal(restored.replacements_made, 1);
    assert.equal(restored.exact_restore, false);
  });

  test('a long reply with thousands of known and unknown placeholders restores every one, to its far end', async () => {
    const result = await backend.json('POST', `/documents/${docId}/anonymize`, { body: {} });
    const lines = Array.from({ length: 6000 }, (_, i) => `${i}: ${result.anonymized_text.split('\n')[i % 5]} [PERSON_${1000 + i}] [PERSON_${1000 + (i % 3000)}]`);
    const restored = await backend.json('POST', '/anonymization/deanonymize', { body: { project_id: 'default', text: lines.join('\n') } });
    const back = restored.restored_text.split('\n');
    assert.equal(back.length, lines.length);
    for (const i of [0, 1, 2999, 5998, 5999]) {
      assert.equal(back[i], `${i}: ${LETTER.split('\n')[i % 5]} [PERSON_${1000 + i}] [PERSON_${1000 + (i % 3000)}]`);
    }
    assert.deepEqual(restored.unmatched_placeholders, Array.from({ length: 6000 }, (_, i) => `[PERSON_${1000 + i}]`));
  });

  test('a change after anonymizing makes the stored result stale', async () => {
    assert.equal((await backend.api('GET', `/documents/${docId}/anonymized`)).status, 200);
    const [first] = await backend.json('GET', `/documents/${docId}/detections`);
    await backend.json('PATCH', `/documents/${docId}/detections/${first.id}`, { body: { status: 'rejected' } });
    for (const path of [`/documents/${docId}/anonymized`, `/documents/${docId}/export?format=txt`]) {
      const response = await backend.api('GET', path);
      assert.equal(response.status, 409, path);
      assert.equal((await response.json()).error_code, 'ANONYMIZATION_STALE');
    }
  });
});

describe('detections edited by hand', () => {
  let backend: RunningBackend;
  let docId: string;
  before(async () => {
    backend = await startBackend();
    docId = (await paste(backend, 'Kunde: ACME-7781 bei Anna Schmidt.')).id;
    await detect(backend, docId);
  });
  after(() => backend.stop());

  test('a manual mark with a custom label becomes an OTHER detection that anonymizes under the label', async () => {
    const text = 'ACME-7781';
    const start = 'Kunde: '.length;
    const created = await backend.json('POST', `/documents/${docId}/detections`, { body: { start, end: start + text.length, text, pii_type: 'OTHER', custom_label: 'kunden_nr' } });
    assert.equal(created.source, 'manual');
    assert.equal(created.status, 'confirmed');
    assert.equal(JSON.parse(created.metadata_json).custom_label, 'KUNDEN_NR');
    const result = await backend.json('POST', `/documents/${docId}/anonymize`, { body: { enabled_types: ['PERSON'] } });
    assert.equal(result.anonymized_text, 'Kunde: [KUNDEN_NR_1] bei [PERSON_1].');
    const withoutLabel = await backend.json('POST', `/documents/${docId}/anonymize`, { body: { enabled_types: ['PERSON'], disabled_labels: ['KUNDEN_NR'] } });
    assert.equal(withoutLabel.anonymized_text, 'Kunde: ACME-7781 bei [PERSON_1].');
  });

  test('a manual mark whose text does not match the span is refused', async () => {
    const response = await backend.api('POST', `/documents/${docId}/detections`, { body: { start: 0, end: 5, text: 'nope!', pii_type: 'PERSON' } });
    assert.equal(response.status, 422);
    assert.equal((await response.json()).error_code, 'TEXT_MISMATCH');
  });

  test('reclassifying sets the type and confirms', async () => {
    const person = (await backend.json('GET', `/documents/${docId}/detections`)).find((d: any) => d.pii_type === 'PERSON');
    const changed = await backend.json('PATCH', `/documents/${docId}/detections/${person.id}`, { body: { pii_type: 'ORGANIZATION' } });
    assert.equal(changed.pii_type, 'ORGANIZATION');
    assert.equal(changed.status, 'confirmed');
  });

  test('bulk updates act on all detections and count what they changed', async () => {
    const reset = await backend.json('POST', `/documents/${docId}/detections/bulk-update`, { body: { action: 'reset_all' } });
    const all = await backend.json('GET', `/documents/${docId}/detections`);
    assert.equal(reset.updated_count, 2);
    assert.ok(all.every((d: any) => d.status === 'pending'));
    const high = await backend.json('POST', `/documents/${docId}/detections/bulk-update`, { body: { action: 'confirm_high_confidence', confidence_threshold: 0.99 } });
    assert.equal(high.updated_count, all.filter((d: any) => d.confidence >= 0.99).length);
    const rest = await backend.json('POST', `/documents/${docId}/detections/bulk-update`, { body: { action: 'confirm_all' } });
    assert.equal(high.updated_count + rest.updated_count, all.length);
    const missing = await backend.api('POST', `/documents/${docId}/detections/bulk-update`, { body: { action: 'confirm_high_confidence' } });
    assert.equal(missing.status, 422);
  });
});

describe('placeholders per project', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  async function anonymizeIn(text: string, projectId?: string) {
    const doc = await paste(backend, text, projectId);
    await detect(backend, doc.id);
    return backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
  }

  test('one value keeps its placeholder across the documents of a project; another project counts anew', async () => {
    const first = await anonymizeIn('Mail von Max Mustermann an anna.schmidt@example.de.');
    const second = await anonymizeIn('Antwort an Max Mustermann, Kopie an maria.weber@example.de.');
    assert.equal(first.anonymized_text, 'Mail von [PERSON_1] an [EMAIL_1].');
    assert.equal(second.anonymized_text, 'Antwort an [PERSON_1], Kopie an [EMAIL_2].');
    const project = await backend.json('POST', '/projects', { body: { name: 'Other' } });
    const third = await anonymizeIn('Mail an maria.weber@example.de.', project.id);
    assert.equal(third.anonymized_text, 'Mail an [EMAIL_1].');
    const restored = await backend.json('POST', '/anonymization/deanonymize', { body: { project_id: project.id, text: 'Hi [EMAIL_1]' } });
    assert.equal(restored.restored_text, 'Hi maria.weber@example.de');
  });

  test('a text that holds placeholder-shaped words gets numbers it does not hold, and restores exactly', async () => {
    const project = await backend.json('POST', '/projects', { body: { name: 'Look-alikes' } });
    const text = 'Nutzen Sie [PERSON_1] als Platzhalter, PERSON_2 ohne Klammern und [EMAIL_1]; es schreibt Thomas Müller an thomas@example.de.';
    const result = await anonymizeIn(text, project.id);
    assert.equal(result.anonymized_text, 'Nutzen Sie [PERSON_1] als Platzhalter, PERSON_2 ohne Klammern und [EMAIL_1]; es schreibt [PERSON_3] an [EMAIL_2].');
    const restored = await backend.json('POST', '/anonymization/deanonymize', { body: { project_id: project.id, text: result.anonymized_text } });
    assert.equal(restored.restored_text, text);
    assert.equal(restored.exact_restore, true);
  });

  test("a document's literal placeholder never becomes another document's value, whichever document comes first", async () => {
    const letter = 'Sehr geehrte Frau Anna Schmidt, danke für Ihren Brief.';
    const form = 'Schreiben Sie [PERSON_1] dort, wo der Name steht, und [EMAIL_9] darunter.';
    for (const order of [[letter, form], [form, letter]]) {
      const project = await backend.json('POST', '/projects', { body: { name: `Vorlage ${order[0] === form ? 'zuerst' : 'danach'}` } });
      const results = [];
      for (const text of order) results.push(await anonymizeIn(text, project.id));
      const restore = (text: string) => backend.json('POST', '/anonymization/deanonymize', { body: { project_id: project.id, text } });
      for (const [i, text] of order.entries()) {
        const restored = await restore(results[i].anonymized_text);
        assert.deepEqual([restored.restored_text, restored.exact_restore], [text, true], `${order[0] === form ? 'form first' : 'letter first'}: ${text}`);
      }
    }
  });
});

describe('the detection run', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  test('a second run for the same document is busy (409) until forced', async () => {
    const doc = await paste(backend, 'Anna Schmidt, anna@example.de\n'.repeat(20_000));
    const first = await backend.api('POST', `/documents/${doc.id}/detect`);
    const reader = first.body!.getReader();
    await reader.read();
    const busy = await backend.api('POST', `/documents/${doc.id}/detect`);
    assert.equal(busy.status, 409);
    assert.equal((await busy.json()).error_code, 'DETECTION_BUSY');
    const forced = await backend.api('POST', `/documents/${doc.id}/detect?force=true`);
    assert.equal(forced.status, 200);
    const events = await readEvents(forced);
    assert.equal(events.at(-1)!.event, 'complete');
    await reader.cancel();
  });

  test('the German sample letter yields every type the letter holds', async () => {
    const sample = await backend.json('POST', '/documents/sample', { body: { lang: 'de', project_id: 'default' } });
    const events = await detect(backend, sample.id);
    const types = new Set(eventsNamed(events, 'detections_batch').flatMap((b) => b.detections.map((d: any) => d.pii_type)));
    const expected = ['PERSON', 'EMAIL', 'PHONE', 'IBAN', 'BANK_ACCOUNT', 'CREDIT_CARD', 'TAX_ID', 'SSN', 'ID_CARD', 'IP_ADDRESS', 'DATE', 'ADDRESS', 'ORGANIZATION', 'LOCATION', 'URL', 'CASE_NUMBER', 'LICENSE_PLATE', 'VAT_ID', 'COMPANY_REG', 'VIN'];
    assert.deepEqual(expected.filter((t) => !types.has(t)), []);
  });

  test('the English sample letter is found in English', async () => {
    const sample = await backend.json('POST', '/documents/sample', { body: { lang: 'en' } });
    assert.equal(sample.filename, 'sample-letter.txt');
    const events = await detect(backend, sample.id);
    const texts = eventsNamed(events, 'detections_batch').flatMap((b) => b.detections.map((d: any) => `${d.pii_type}:${d.text}`));
    for (const want of ['PERSON:Emily Johnson', 'IBAN:GB82 WEST 1234 5698 7654 32', 'SSN:123-45-6789', 'DATE:March 31, 2024', 'CREDIT_CARD:5555 5555 5555 4444']) {
      assert.ok(texts.includes(want), want);
    }
  });
});

describe('files in and out', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  test('plain text and CSV uploads are read; other formats get their error codes', async () => {
    const cases: Array<[string, string, string | Uint8Array, number, string]> = [
      ['notes.txt', 'text/plain', 'Anna Schmidt', 200, 'text/plain'],
      ['list.csv', 'application/octet-stream', 'name,mail\nAnna,anna@example.de\n', 200, 'text/csv'],
      ['latin1.txt', 'text/plain', new Uint8Array([0x47, 0x72, 0xfc, 0xdf, 0x65]), 200, 'text/plain'],
      ['letter.pdf', 'application/pdf', '%PDF-1.7', 415, 'UNSUPPORTED_FILE_TYPE'],
      ['letter.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', 'PK', 415, 'UNSUPPORTED_FILE_TYPE'],
      ['empty.txt', 'text/plain', '  \n', 422, 'EXTRACTION_FAILED'],
    ];
    for (const [name, type, content, status, expected] of cases) {
      const response = await backend.api('POST', '/documents/upload', { rawBody: uploadForm({ project_id: 'default' }, { name, type, content }) });
      assert.equal(response.status, status, name);
      const body = await response.json();
      assert.equal(status === 200 ? body.mime_type : body.error_code, expected, name);
      if (name === 'latin1.txt') assert.equal(body.text, 'Grüße');
    }
  });

  test('a CSV document exports as txt and csv, not as docx', async () => {
    const form = uploadForm({}, { name: 'contacts.csv', type: 'text/csv', content: 'name;mail\nAnna Schmidt;anna@example.de\n' });
    const doc = await backend.json('POST', '/documents/upload', { rawBody: form });
    await detect(backend, doc.id);
    await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
    const csv = await backend.api('GET', `/documents/${doc.id}/export?format=csv`);
    assert.equal(csv.status, 200);
    assert.equal(csv.headers.get('x-quelda-attachments-replaced'), '0');
    assert.equal(await csv.text(), 'name;mail\n[PERSON_1];[EMAIL_1]\n');
    const docx = await backend.api('GET', `/documents/${doc.id}/export?format=docx`);
    assert.equal(docx.status, 422);
    assert.equal((await docx.json()).error_code, 'EXPORT_FORMAT_UNSUPPORTED');
  });

  test('a reply file is restored with a download in its own format', async () => {
    const doc = await paste(backend, 'Bitte an max.mustermann@example.de antworten.');
    await detect(backend, doc.id);
    await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
    const reply = 'Antwort an EMAIL_2 und [EMAIL_2].';
    const mapping = await backend.json('GET', '/projects/default/mapping');
    const placeholder = mapping.entries.find((e: any) => e.original_text === 'max.mustermann@example.de').placeholder;
    const form = uploadForm({ project_id: 'default', allow_bracketless: 'true' }, { name: 'reply.txt', type: 'text/plain', content: reply.replaceAll('EMAIL_2', placeholder.slice(1, -1)) });
    const result = await backend.json('POST', '/anonymization/deanonymize-file', { rawBody: form });
    assert.equal(result.restored_text, 'Antwort an max.mustermann@example.de und max.mustermann@example.de.');
    assert.equal(result.download.format, 'txt');
    assert.equal(Buffer.from(result.download.file_base64, 'base64').toString('utf8'), result.restored_text);
    assert.deepEqual(result.warnings, []);
  });
});
