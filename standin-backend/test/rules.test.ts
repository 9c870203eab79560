import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import en from '../../frontend/src/i18n/locales/en.json' with { type: 'json' };
import { detect, paste, readEvents, type RunningBackend, startBackend, uploadForm } from './harness.ts';

// Row problems of the CSV itself have no text in the interface's table; the interface shows a
// reason without a text by its key, so these keys are written to be read as they are.
const REASON_KEYS = new Set([...Object.keys(en.settings.rules.importErrors), 'unclosed_quote', 'too_many_cells']);

const TEXT = 'Kanzlei Becker & Partner GmbH vertritt Anna Schmidt im Projekt Falkenflug; Rückfragen an anna@example.de.';

async function deleteAllRules(backend: RunningBackend): Promise<void> {
  for (const r of (await backend.json('GET', '/rules')).rules) await backend.json('DELETE', `/rules/${r.id}`);
}

function rule(fields: Record<string, unknown>) {
  return { term: '', kind: 'never_flag', pii_type: null, case_sensitive: false, whole_word: true, rule_type: 'term', label: null, ...fields };
}

describe('rules change the next run', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());
  beforeEach(async () => {
    await deleteAllRules(backend);
  });

  async function storedDetections() {
    const doc = await paste(backend, TEXT);
    await detect(backend, doc.id);
    return { doc: await backend.json('GET', `/documents/${doc.id}`), detections: await backend.json('GET', `/documents/${doc.id}/detections`) };
  }

  test('a never-flag rule dismisses matching detections, visibly and with its id', async () => {
    const created = await backend.json('POST', '/rules', { body: rule({ term: 'Kanzlei Becker & Partner GmbH' }) });
    const { detections, doc } = await storedDetections();
    const org = detections.find((d: any) => d.pii_type === 'ORGANIZATION');
    assert.equal(org.status, 'rejected');
    assert.equal(org.rule_id, created.id);
    assert.deepEqual(org.source.split(','), ['ner', 'rule']);
    assert.equal(doc.detection_inputs.ruleSig, created.id);
    const listed = (await backend.json('GET', '/rules')).rules[0];
    assert.equal(listed.hit_count, 1);
    assert.ok(listed.last_hit_at);
  });

  test('a never-flag rule limited to a type leaves other types alone', async () => {
    await backend.json('POST', '/rules', { body: rule({ term: 'Anna Schmidt', pii_type: 'EMAIL' }) });
    const { detections } = await storedDetections();
    assert.equal(detections.find((d: any) => d.text === 'Anna Schmidt').status, 'pending');
  });

  test('an always-flag rule with a custom label flags every occurrence under that label', async () => {
    await backend.json('POST', '/rules', { body: rule({ term: 'Falkenflug', kind: 'always_flag', label: 'Projekt_Name' }) });
    const { detections, doc } = await storedDetections();
    const flagged = detections.find((d: any) => d.text === 'Falkenflug');
    assert.equal(flagged.pii_type, 'OTHER');
    assert.equal(flagged.source, 'rule');
    assert.ok(flagged.confidence >= 0.9);
    assert.equal(JSON.parse(flagged.metadata_json).custom_label, 'PROJEKT_NAME');
    const result = await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
    assert.ok(result.anonymized_text.includes('im Projekt [PROJEKT_NAME_1];'));
  });

  test('a pattern rule flags what its pattern matches', async () => {
    await backend.json('POST', '/rules', { body: rule({ term: 'Falk\\w+flug', kind: 'always_flag', pii_type: 'OTHER', rule_type: 'regex' }) });
    const { detections } = await storedDetections();
    assert.ok(detections.some((d: any) => d.text === 'Falkenflug' && d.source === 'rule'));
  });

  test('always-flag terms honour letter case and whole words', async () => {
    const cases: Array<[Record<string, unknown>, boolean]> = [
      [{ term: 'Falken' }, false],
      [{ term: 'Falken', whole_word: false }, true],
      [{ term: 'falkenflug', case_sensitive: true }, false],
      [{ term: 'FALKENFLUG' }, true],
      [{ term: 'falken\\w+', rule_type: 'regex', case_sensitive: true }, false],
      [{ term: 'falken\\w+', rule_type: 'regex' }, true],
    ];
    for (const [fields, found] of cases) {
      const created = await backend.json('POST', '/rules', { body: rule({ kind: 'always_flag', pii_type: 'OTHER', ...fields }) });
      const { detections } = await storedDetections();
      assert.equal(detections.some((d: any) => d.rule_id === created.id), found, JSON.stringify(fields));
      await backend.json('DELETE', `/rules/${created.id}`);
    }
  });

  test('a pattern that would backtrack without end runs in linear time; lookarounds and back-references are refused', async () => {
    await backend.json('POST', '/rules', { body: rule({ term: '(a+)+$', kind: 'always_flag', pii_type: 'OTHER', rule_type: 'regex' }) });
    await backend.json('POST', '/rules', { body: rule({ term: '(x+x+)+y', rule_type: 'regex' }) });
    const doc = await paste(backend, `${'a'.repeat(5000)}! ${'x'.repeat(5000)} Anna Schmidt`);
    await detect(backend, doc.id);
    const detections = await backend.json('GET', `/documents/${doc.id}/detections`);
    assert.ok(detections.some((d: any) => d.text === 'Anna Schmidt'));
    for (const term of ['(?<=a)b', '(a)\\1', 'a(?!b)']) {
      const response = await backend.api('POST', '/rules', { body: rule({ term, rule_type: 'regex' }) });
      assert.equal(response.status, 422, term);
    }
  });

  test('a switched-off rule takes no part', async () => {
    const created = await backend.json('POST', '/rules', { body: rule({ term: 'Kanzlei Becker & Partner GmbH' }) });
    const updated = await backend.json('PATCH', `/rules/${created.id}`, { body: { enabled: false } });
    assert.equal(updated.enabled, false);
    const { detections, doc } = await storedDetections();
    assert.equal(detections.find((d: any) => d.pii_type === 'ORGANIZATION').status, 'pending');
    assert.equal(doc.detection_inputs.ruleSig, '');
  });
});

describe('rule checks', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  test('invalid rules get 422', async () => {
    const invalid = [
      rule({ term: 'x' }),
      rule({ term: 'y'.repeat(201) }),
      rule({ term: 'Acme', kind: 'sometimes' }),
      rule({ term: 'Acme', kind: 'always_flag' }),
      rule({ term: 'Acme', pii_type: 'NAME' }),
      rule({ term: '(', rule_type: 'regex' }),
      rule({ term: 'a*', rule_type: 'regex' }),
      rule({ term: 'Acme', kind: 'always_flag', label: 'A1' }),
      rule({ term: 'Acme', kind: 'always_flag', label: 'PERSON' }),
      rule({ term: 'Acme', label: 'MANDANT' }),
      rule({ term: 'Acme', kind: 'always_flag', label: 'MANDANT', pii_type: 'PERSON' }),
    ];
    for (const body of invalid) {
      const response = await backend.api('POST', '/rules', { body });
      assert.equal(response.status, 422, JSON.stringify(body));
    }
  });

  test('a custom label starts with a letter, and every label it accepts makes placeholders that restore', async () => {
    const cases: Array<[label: string, placeholder: string | null]> = [
      ['_GEHEIM', null],
      ['__', null],
      ['_A', null],
      ['ÄA', '[AEA_1]'],
      ['Akte_', '[AKTE__1]'],
      ['mandant', '[MANDANT_1]'],
    ];
    for (const [label, placeholder] of cases) {
      await deleteAllRules(backend);
      const response = await backend.api('POST', '/rules', { body: rule({ term: 'Falkenflug', kind: 'always_flag', label }) });
      if (placeholder === null) {
        assert.equal(response.status, 422, label);
        assert.match((await response.json()).detail, /bad_label/, label);
        continue;
      }
      assert.equal(response.status, 200, label);
      const doc = await paste(backend, 'Projekt Falkenflug startet.');
      await detect(backend, doc.id);
      const result = await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
      assert.equal(result.anonymized_text, `Projekt ${placeholder} startet.`, label);
      const restored = await backend.json('POST', '/anonymization/deanonymize', { body: { project_id: 'default', text: `Zu ${placeholder}: ja.` } });
      assert.deepEqual([restored.restored_text, restored.unmatched_placeholders], ['Zu Falkenflug: ja.', []], label);
    }
    const doc = await paste(backend, 'Projekt Falkenflug startet.');
    await detect(backend, doc.id);
    const [found] = await backend.json('GET', `/documents/${doc.id}/detections`);
    const relabel = await backend.api('PATCH', `/documents/${doc.id}/detections/${found.id}`, { body: { pii_type: 'OTHER', custom_label: '_GEHEIM' } });
    assert.equal(relabel.status, 422, 'a detection takes no such label either');
  });

  test('a term may be on one list once: duplicates and opposites are RULE_CONFLICT', async () => {
    await backend.json('POST', '/rules', { body: rule({ term: 'Acme Corp' }) });
    for (const body of [rule({ term: 'acme corp' }), rule({ term: 'ACME CORP', kind: 'always_flag', pii_type: 'ORGANIZATION' })]) {
      const response = await backend.api('POST', '/rules', { body });
      assert.equal(response.status, 409);
      assert.equal((await response.json()).error_code, 'RULE_CONFLICT');
    }
  });
});

describe('rule CSV import and export', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  async function importCsv(content: string | Uint8Array) {
    const response = await backend.api('POST', '/rules/import', { rawBody: uploadForm({}, { name: 'rules.csv', type: 'text/csv', content }) });
    return { status: response.status, body: await response.json() };
  }

  test('each problem row gets its reason key and the good rows are imported', async () => {
    await backend.json('POST', '/rules', { body: rule({ term: 'Opposite Term' }) });
    const csv = [
      'term,kind,pii_type,case_sensitive,whole_word,rule_type,label',
      'Good Term,never_flag,,,,,',
      ',never_flag,,,,,',
      'x,never_flag,,,,,',
      `${'z'.repeat(201)},never_flag,,,,,`,
      'Kind Term,maybe,,,,,',
      'Type Term,never_flag,NAME,,,,',
      'Flag Term,always_flag,,,,,',
      'Bool Term,never_flag,,perhaps,,,',
      'Opposite Term,always_flag,PERSON,,,,',
      'Rule Type Term,never_flag,,,,glob,',
      '(,never_flag,,,,regex,',
      `${'a'.repeat(501)},never_flag,,,,regex,`,
      'a*,never_flag,,,,regex,',
      'Label Term,always_flag,,,,,A1',
      'Reserved Term,always_flag,,,,,EMAIL',
      'Never Label,never_flag,,,,,MANDANT',
      'Both Term,always_flag,PERSON,,,,MANDANT',
      'Good Term,never_flag,,,,,',
      'Second Good,always_flag,person,yes,no,term,',
    ].join('\n');
    const { status, body } = await importCsv(csv);
    assert.equal(status, 200);
    assert.equal(body.imported, 2);
    assert.equal(body.skipped, 1);
    assert.deepEqual(
      body.errors.map((e: any) => `${e.row}:${e.reason_key}`),
      [
        '3:empty_term',
        '4:term_too_short',
        '5:term_too_long',
        '6:bad_kind',
        '7:bad_pii_type',
        '8:pii_type_required',
        '9:bad_bool',
        '10:kind_conflict',
        '11:bad_rule_type',
        '12:bad_pattern',
        '13:pattern_too_long',
        '14:pattern_matches_empty',
        '15:bad_label',
        '16:label_reserved',
        '17:label_requires_always_flag',
        '18:label_conflicts_pii_type',
      ],
    );
    const second = (await backend.json('GET', '/rules')).rules.find((r: any) => r.term === 'Second Good');
    assert.deepEqual([second.pii_type, second.case_sensitive, second.whole_word], ['PERSON', true, false]);
  });

  test('file-level problems are reported as row 0', async () => {
    const cases: Array<[string | Uint8Array, string]> = [
      ['', 'empty_file'],
      ['kind,pii_type\nnever_flag,\n', 'missing_header'],
      [new Uint8Array([0x74, 0x65, 0x72, 0x6d, 0x0a, 0xff, 0xfe, 0x41]), 'not_utf8'],
    ];
    for (const [content, reason] of cases) {
      const { body } = await importCsv(content);
      assert.deepEqual(body.errors, [{ row: 0, reason_key: reason }]);
    }
  });

  test('more than 1000 data rows stop at the limit', async () => {
    const before = (await backend.json('GET', '/rules')).rules.length;
    const { body } = await importCsv(['term', ...Array(1002).fill('Limit Term')].join('\n'));
    assert.deepEqual([body.imported, body.skipped], [1, 999]);
    assert.deepEqual(body.errors, [{ row: 1002, reason_key: 'too_many_rows' }]);
    assert.equal((await backend.json('GET', '/rules')).rules.length, before + 1);
  });

  test('the 500-rule limit is reported per row and by the create call', async () => {
    const before = (await backend.json('GET', '/rules')).rules.length;
    const { body } = await importCsv(['term', ...Array.from({ length: 510 }, (_, i) => `Filler Term ${i}`)].join('\n'));
    assert.equal(body.imported, 500 - before);
    assert.equal(body.errors.length, 510 - (500 - before));
    assert.ok(body.errors.every((e: any) => e.reason_key === 'rule_limit'));
    assert.equal(body.errors[0].row, 2 + 500 - before);
    const response = await backend.api('POST', '/rules', { body: rule({ term: 'One Too Many' }) });
    assert.equal(response.status, 409);
    assert.equal((await response.json()).error_code, 'RULE_LIMIT_EXCEEDED');
  });

  test('a file of exactly 1 MiB is read, one byte more is refused with RULE_IMPORT_TOO_LARGE', async () => {
    const header = 'term\nSize Limit Term\n';
    const exact = `${header}${' '.repeat(1024 * 1024 - header.length)}`;
    const fits = await importCsv(exact);
    assert.equal(fits.status, 200);
    assert.equal(fits.body.imported + fits.body.skipped + fits.body.errors.length, 1, JSON.stringify(fits.body));
    const { status, body } = await importCsv(`${exact} `);
    assert.equal(status, 413);
    assert.equal(body.error_code, 'RULE_IMPORT_TOO_LARGE');
  });

  test('an export imports back as already present', async () => {
    for (const lang of ['en', 'de']) {
      const exported = await backend.api('GET', `/rules/export?lang=${lang}`);
      assert.equal(exported.status, 200);
      const { body } = await importCsv(new Uint8Array(await exported.arrayBuffer()));
      assert.equal(body.imported, 0, lang);
      assert.equal(body.errors.length, 0, lang);
      assert.equal(body.skipped, (await backend.json('GET', '/rules')).rules.length, lang);
    }
  });
});

describe('rule CSV safety', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  async function importCsv(content: string | Uint8Array) {
    const response = await backend.api('POST', '/rules/import', { rawBody: uploadForm({}, { name: 'rules.csv', type: 'text/csv', content }) });
    return { status: response.status, body: await response.json() };
  }

  test('every row is imported or reported on its own spreadsheet row, whatever the rows around it hold', async () => {
    const cases: Array<[string, string, string[], string[]]> = [
      ['an unclosed quote', 'term,kind\nReadable Term,never_flag\n"Unclosed Term,never_flag\nNot Swallowed,never_flag\n', ['Readable Term', 'Not Swallowed'], ['3:unclosed_quote']],
      ['a quote inside a cell', 'term\nO"Brien & Sons\nAfter Quote\n', ['O"Brien & Sons', 'After Quote'], []],
      ['more cells than the header', 'term\n"Müller, Hans"\nMüller, Hans\nTrailing Empty,,\n', ['Müller, Hans', 'Trailing Empty'], ['3:too_many_cells']],
      ['blank lines', 'term,kind\n\nAfter Blank,never_flag\n\n\nx,never_flag\nLast Row,maybe\n', ['After Blank'], ['6:term_too_short', '7:bad_kind']],
      ['old Mac line ends', 'term\rMac Row\r\rx\r', ['Mac Row'], ['4:term_too_short']],
      ['a quoted cell over two lines', 'term,kind\n"Two\nLines",never_flag\nx,never_flag\n', ['Two\nLines'], ['3:term_too_short']],
    ];
    for (const [name, csv, imported, errors] of cases) {
      await deleteAllRules(backend);
      const { body } = await importCsv(csv);
      assert.deepEqual(body.errors.map((e: any) => `${e.row}:${e.reason_key}`), errors, name);
      assert.deepEqual((await backend.json('GET', '/rules')).rules.map((r: any) => r.term).sort(), [...imported].sort(), name);
    }
    const exported = await (await backend.api('GET', '/rules/export?lang=en')).text();
    assert.deepEqual((await importCsv(exported)).body, { imported: 0, skipped: 1, errors: [] }, 'a term with a line break exports as one row');
    assert.deepEqual((await importCsv('"term\nAcme,never_flag\n')).body.errors, [{ row: 0, reason_key: 'missing_header' }]);
  });

  test('every reason the import gives is one the interface can name or show by its key', async () => {
    const files = ['', 'kind\n', 'term\nx\n', 'term,kind\n"a,never_flag', `term\n${'Row Term\n'.repeat(1001)}`, 'term,case_sensitive\nAcme Term,maybe\n', 'term\nA,B\n'];
    for (const file of files) {
      for (const error of (await importCsv(file)).body.errors) assert.ok(REASON_KEYS.has(error.reason_key), error.reason_key);
    }
  });

  test('exported cells that a spreadsheet would run as a formula start with an apostrophe, and import back unchanged', async () => {
    const terms = ['=HYPERLINK("http://x")', '+49 170 1234567', '-Minus Term', '@SUM(A1)', "'=Quoted Term"];
    for (const term of terms) await backend.json('POST', '/rules', { body: rule({ term }) });
    await backend.json('POST', '/rules', { body: rule({ term: 'Formula Label', kind: 'always_flag', label: 'ABC' }) });
    const csv = await (await backend.api('GET', '/rules/export?lang=en')).text();
    for (const line of csv.split('\r\n').filter((l) => terms.some((t) => l.includes(t.slice(1))))) {
      assert.match(line, /^"?'/, line);
    }
    const { body } = await importCsv(csv);
    assert.equal(body.errors.length, 0);
    assert.equal(body.imported, 0);
    const stored = (await backend.json('GET', '/rules')).rules.map((r: any) => r.term);
    for (const term of terms) assert.equal(stored.filter((t: string) => t === term).length, 1, term);
  });
});

describe('rules never stop the service', () => {
  let backend: RunningBackend;
  let docId: string;
  before(async () => {
    backend = await startBackend();
    // Patterns without a literal to anchor on: the slowest kind for a linear-time engine.
    for (let i = 0; i < 500; i++) {
      await backend.json('POST', '/rules', { body: rule({ term: `(?:\\w+\\s+){1,4}Fall${i}`, kind: 'always_flag', pii_type: 'CASE_NUMBER', rule_type: 'regex' }) });
    }
    docId = (await paste(backend, 'Die Akte liegt im Fall der Anna Schmidt bei uns vor. '.repeat(2000))).id;
  });
  after(() => backend.stop());

  test('a run with 500 pattern rules leaves the service answering while the rules run', async () => {
    const run = new AbortController();
    const response = await fetch(`${backend.url}/api/documents/${docId}/detect`, { method: 'POST', headers: { 'X-Quelda-Token': backend.token! }, signal: run.signal });
    const seen: string[] = [];
    let answer: Promise<{ ms: number; seenBefore: string[] }> | null = null;
    await readEvents(response, (event) => {
      seen.push(event.event);
      if (event.event === 'queue_wait' && !answer) {
        const sent = performance.now();
        answer = backend.json('GET', '/settings').then(() => ({ ms: performance.now() - sent, seenBefore: [...seen] }));
        answer.finally(() => run.abort()).catch(() => {});
      }
    }).catch((error) => assert.equal(error.name, 'AbortError'));
    const { ms, seenBefore } = await answer!;
    assert.ok(!seenBefore.includes('stage_complete'), `the rules were still running: ${seenBefore}`);
    assert.ok(ms < 5_000, `settings answered after ${ms} ms`);
  });

  test('a run that uses up its rule time ends and says that some rules were left out', async () => {
    await backend.json('POST', '/test/detect-trial', { body: { rule_time_limit_ms: 200 } });
    try {
      const events = await detect(backend, docId);
      assert.ok(events.some((e) => e.event === 'stage_warning' && e.data.reason === 'rules_time_limit'));
      assert.equal(events.at(-1)?.event, 'complete');
      const found = await backend.json('GET', `/documents/${docId}/detections`);
      assert.ok(found.some((d: any) => d.text === 'Anna Schmidt'), 'the run went on without the rules');
    } finally {
      await backend.json('POST', '/test/detect-trial', { body: {} });
    }
  });
});

describe('rule terms match as a person writes them', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());
  beforeEach(async () => {
    await deleteAllRules(backend);
  });

  async function run(text: string) {
    const doc = await paste(backend, text);
    await detect(backend, doc.id);
    const detections = await backend.json('GET', `/documents/${doc.id}/detections`);
    const result = await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
    return { detections, result };
  }

  test('an always-flag term matches across any run of white space, and either apostrophe', async () => {
    const falkenstein = await backend.json('POST', '/rules', { body: rule({ term: 'Projekt Falkenstein', kind: 'always_flag', label: 'PROJEKT' }) });
    const obrien = await backend.json('POST', '/rules', { body: rule({ term: 'O’Brien Holdings', kind: 'always_flag', pii_type: 'ORGANIZATION' }) });
    const writings: Array<[string, string]> = [
      ['a line break', 'Projekt\nFalkenstein'],
      ['CRLF', 'Projekt\r\nFalkenstein'],
      ['a no-break space', 'Projekt\u00a0Falkenstein'],
      ['a narrow no-break space', 'Projekt\u202fFalkenstein'],
      ['a tab', 'Projekt\tFalkenstein'],
      ['two spaces', 'Projekt  Falkenstein'],
      ['a straight apostrophe for the typographic one', "O'Brien Holdings"],
    ];
    for (const [name, writing] of writings) {
      const { detections, result } = await run(`Betreff: ${writing}, bitte vertraulich.`);
      const found = detections.find((d: any) => d.text === writing);
      assert.ok(found, `${name}: ${JSON.stringify(detections)}`);
      assert.equal(found.rule_id, writing.includes('Brien') ? obrien.id : falkenstein.id, name);
      assert.doesNotMatch(result.anonymized_text, /Falkenstein|Brien/, name);
    }
  });

  test('a term copied with invisible characters in it matches the term as the text writes it', async () => {
    // Copied from a document that hyphenates or joins words: the characters are there, but not seen.
    for (const [name, term] of [['a soft hyphen', 'Hohen\u00adzollern Treuhand'], ['a zero-width space', 'Hohen\u200bzollern Treuhand']]) {
      const created = await backend.json('POST', '/rules', { body: rule({ term, kind: 'always_flag', pii_type: 'ORGANIZATION' }) });
      const { detections, result } = await run('Die Hohenzollern Treuhand und die Hohen\u00adzollern\nTreuhand schreiben.');
      assert.deepEqual(detections.filter((d: any) => d.rule_id === created.id).map((d: any) => d.text), ['Hohenzollern Treuhand', 'Hohen\u00adzollern\nTreuhand'], name);
      assert.doesNotMatch(result.anonymized_text, /zollern/, name);
      await backend.json('DELETE', `/rules/${created.id}`);
    }
  });

  test('one client written in two cases under a case-insensitive rule is one placeholder', async () => {
    await backend.json('POST', '/rules', { body: rule({ term: 'Quellborn', kind: 'always_flag', label: 'MANDANT' }) });
    const { result } = await run('QUELLBORN schreibt an Quellborn, Kopie an quellborn.');
    assert.equal(result.anonymized_text, '[MANDANT_1] schreibt an [MANDANT_1], Kopie an [MANDANT_1].');
    assert.deepEqual(result.mapping.map((e: any) => [e.original_text, e.occurrences]), [['QUELLBORN', 3]]);
  });

  test('a term inside a longer finding counts its hits', async () => {
    const created = await backend.json('POST', '/rules', { body: rule({ term: 'Quellborn', kind: 'always_flag', label: 'MANDANT' }) });
    const { result } = await run('Schreiben Sie an anna.schmidt@quellborn.de oder info@quellborn.de.');
    assert.doesNotMatch(result.anonymized_text, /quellborn/i);
    const listed = (await backend.json('GET', '/rules')).rules.find((r: any) => r.id === created.id);
    assert.equal(listed.hit_count, 2);
    assert.ok(listed.last_hit_at);
  });
});

describe('never-flag terms dismiss what lies within them', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());
  beforeEach(async () => {
    await deleteAllRules(backend);
  });

  const FIRM = 'Die Kanzlei Weber Hoffmann berät Herrn Schmidt.';
  const CITY = 'Wir sitzen in Berlin; die Anschrift lautet 10115 Berlin.';
  // A rule, a text, and per finding text the status it must have after the run.
  const cases: Array<[string, Record<string, unknown>, string, Record<string, string>]> = [
    ['a firm named after two persons', { term: 'Weber Hoffmann' }, FIRM, { Weber: 'rejected', Hoffmann: 'rejected', Schmidt: 'pending' }],
    ['the firm written across a line break', { term: 'Weber Hoffmann' }, FIRM.replace('Weber ', 'Weber\n'), { Weber: 'rejected', Hoffmann: 'rejected' }],
    ['a rule limited to another type', { term: 'Weber Hoffmann', pii_type: 'ORGANIZATION' }, FIRM, { Weber: 'pending', Hoffmann: 'pending' }],
    ['whole words: a finding holding more than the term stays', { term: 'Berlin' }, CITY, { Berlin: 'rejected', '10115 Berlin': 'pending' }],
    ['substring: a finding holding the term goes too', { term: 'Berlin', whole_word: false }, CITY, { Berlin: 'rejected', '10115 Berlin': 'rejected' }],
  ];
  for (const [name, fields, text, statuses] of cases) {
    test(name, async () => {
      const created = await backend.json('POST', '/rules', { body: rule(fields) });
      const doc = await paste(backend, text);
      await detect(backend, doc.id);
      const detections = await backend.json('GET', `/documents/${doc.id}/detections`);
      const seen = Object.fromEntries(detections.map((d: any) => [d.text, d.status]));
      assert.deepEqual(Object.fromEntries(Object.keys(statuses).map((t) => [t, seen[t]])), statuses, JSON.stringify(detections));
      for (const d of detections) if (d.status === 'rejected') assert.equal(d.rule_id, created.id);
      const rejected = detections.filter((d: any) => d.status === 'rejected').length;
      assert.equal((await backend.json('GET', '/rules')).rules[0].hit_count, rejected);
    });
  }
});

describe('an import of heavy patterns', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  // Long counted repetitions of Unicode classes: each compiles to a large program.
  const heavy = (i: number) => `${Array.from({ length: 8 }, () => '[\\p{L}\\p{N}]{1,200}').join('\\s')}\\sFall${i}`;

  test('leaves the service answering while its patterns are checked, and checks no row past the rule limit', async () => {
    const csv = ['term,kind,pii_type,rule_type', ...Array.from({ length: 1000 }, (_, i) => `"${heavy(i)}",always_flag,CASE_NUMBER,regex`)].join('\n');
    let answered = false;
    const imported = backend
      .api('POST', '/rules/import', { rawBody: uploadForm({}, { name: 'rules.csv', type: 'text/csv', content: csv }) })
      .then((response) => response.json())
      .finally(() => (answered = true));
    const stored = async () => (await backend.json('GET', '/rules')).rules.length;
    // The import adds each rule once its pattern passed: the first one shows that it is under way.
    const waitUntil = Date.now() + 60_000;
    while ((await stored()) === 0) {
      assert.ok(!answered && Date.now() < waitUntil, 'the import answered before any rule could be read beside it');
    }
    await backend.json('GET', '/settings', {});
    assert.ok((await stored()) < 500, 'the settings answered only once the import was done');
    const result = await imported;
    assert.equal(result.imported, 500);
    assert.deepEqual(new Set(result.errors.map((e: any) => e.reason_key)), new Set(['rule_limit']));
    const afterFull = await backend.api('POST', '/rules/import', { rawBody: uploadForm({}, { name: 'more.csv', type: 'text/csv', content: 'term,kind,pii_type,rule_type\n(,always_flag,OTHER,regex\n' }) });
    assert.deepEqual((await afterFull.json()).errors, [{ row: 2, reason_key: 'rule_limit' }]);
  });

  test("compiling the rules does not count against a run's rule time", async () => {
    assert.equal((await backend.json('GET', '/rules')).rules.length, 500);
    await backend.json('POST', '/test/detect-trial', { body: { rule_time_limit_ms: 1_000, cold_rule_threads: true } });
    try {
      const doc = await paste(backend, 'Akte Fall7 bei Anna Schmidt.');
      const events = await detect(backend, doc.id);
      assert.equal(events.at(-1)?.event, 'complete');
      assert.ok(!events.some((e) => e.event === 'stage_warning' && e.data.reason === 'rules_time_limit'), 'the rule time ran out');
    } finally {
      await backend.json('POST', '/test/detect-trial', { body: {} });
    }
  });
});
