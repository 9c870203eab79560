import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { detect, paste, type RunningBackend, startBackend, uploadForm } from './harness.ts';

const NBSP = '\u00a0';
const NNBSP = '\u202f';

// Text, then the values that must be found whole with their type, and values that must not be
// found as the type given.
const CASES: Array<{ text: string; found: Array<[string, string]>; notFound?: Array<[string, string]> }> = [
  { text: 'Tel.: 030 1234567.', found: [['PHONE', '030 1234567']] },
  { text: 'Call +44 20 7946 0958. Thanks.', found: [['PHONE', '+44 20 7946 0958']] },
  { text: 'Rufen Sie +49 30 12345678 an, oder 0171 2345678!', found: [['PHONE', '+49 30 12345678'], ['PHONE', '0171 2345678']] },
  { text: 'Dear Ms Siobhan O\'Brien, thank you.', found: [['PERSON', "Siobhan O'Brien"]] },
  { text: 'Our client Emily McDonald wrote.', found: [['PERSON', 'Emily McDonald']] },
  { text: 'Vertreten durch Klaus von Bülow in Berlin.', found: [['PERSON', 'Klaus von Bülow']] },
  { text: 'Antragsteller: MAX MUSTERMANN, geboren 1980.', found: [['PERSON', 'MAX MUSTERMANN']] },
  { text: `Sehr geehrte Frau Anna${NBSP}Schmidt,`, found: [['PERSON', `Anna${NBSP}Schmidt`]] },
  { text: 'He lives at 221B Baker Street, London.', found: [['ADDRESS', '221B Baker Street']], notFound: [['PERSON', 'Baker']] },
  { text: 'Die Kanzlei Schmidt & Partner vertritt uns.', found: [['ORGANIZATION', 'Schmidt & Partner']], notFound: [['PERSON', 'Schmidt']] },
  { text: 'Our reference: Case No. 2024-CV-01234', found: [['CASE_NUMBER', '2024-CV-01234']] },
  { text: 'IBAN: de89 3704 0044 0532 0130 00 bitte.', found: [['IBAN', 'de89 3704 0044 0532 0130 00']], notFound: [['PHONE', '0044 0532 0130 00']] },
  { text: 'Passport No. 533401372 and ID card number L01X00T47.', found: [['ID_CARD', '533401372'], ['ID_CARD', 'L01X00T47']] },
  { text: "Herr van der Berg, Frau von Bülow und Ms. d'Arcy kamen.", found: [['PERSON', 'van der Berg'], ['PERSON', 'von Bülow'], ['PERSON', "d'Arcy"]] },
  {
    text: 'Am Markt 1, Unter den Linden 77, Straße des 17. Juni 135, Berliner Straße 12, Konrad-Adenauer-Straße 5.',
    found: ['Am Markt 1', 'Unter den Linden 77', 'Straße des 17. Juni 135', 'Berliner Straße 12', 'Konrad-Adenauer-Straße 5'].map((a) => ['ADDRESS', a]),
  },
  { text: 'Im Jahr 2024 kamen am Montag 3 Briefe.', found: [], notFound: [['ADDRESS', 'Im Jahr 2024']] },
  { text: 'Write to Baker St. 221b, London.', found: [['ADDRESS', 'Baker St. 221b']], notFound: [['PERSON', 'Baker']] },
  { text: 'Mail an jürgen.weiß@beispiel.de bitte.', found: [['EMAIL', 'jürgen.weiß@beispiel.de']] },
  { text: 'Call +1 (415) 555-0132 or 1-415-555-0199 today.', found: [['PHONE', '+1 (415) 555-0132'], ['PHONE', '1-415-555-0199']] },
  { text: "Sie nannte 'Anna Schmidt' als Zeugin.", found: [['PERSON', 'Anna Schmidt']] },
  { text: "O'Brien & Sons Ltd and O'Brien & Sons.", found: [['ORGANIZATION', "O'Brien & Sons Ltd"], ['ORGANIZATION', "O'Brien & Sons"]] },
  { text: "She works at St. Mary's Hospital.", found: [['ORGANIZATION', "St. Mary's Hospital"]], notFound: [['PERSON', 'Mary']] },
  // Numbers copied from a signature or a word processor, their groups parted by no-break blanks.
  { text: `Tel.: 030${NBSP}12345678, mobil +49${NNBSP}170${NNBSP}1234567.`, found: [['PHONE', `030${NBSP}12345678`], ['PHONE', `+49${NNBSP}170${NNBSP}1234567`]] },
  { text: `Call (415)${NBSP}555-0132 today.`, found: [['PHONE', `(415)${NBSP}555-0132`]] },
  { text: `IBAN DE89${NBSP}3704${NBSP}0044${NBSP}0532${NBSP}0130${NBSP}00.`, found: [['IBAN', `DE89${NBSP}3704${NBSP}0044${NBSP}0532${NBSP}0130${NBSP}00`]] },
  { text: `IBAN GB82${NNBSP}WEST${NNBSP}1234${NNBSP}5698${NNBSP}7654${NNBSP}32`, found: [['IBAN', `GB82${NNBSP}WEST${NNBSP}1234${NNBSP}5698${NNBSP}7654${NNBSP}32`]] },
  { text: `Karte 4111${NBSP}1111${NBSP}1111${NBSP}1111.`, found: [['CREDIT_CARD', `4111${NBSP}1111${NBSP}1111${NBSP}1111`]] },
  { text: "Write to o'brien@example.ie or o’neill@example.ie.", found: [['EMAIL', "o'brien@example.ie"], ['EMAIL', 'o’neill@example.ie']], notFound: [['EMAIL', 'brien@example.ie']] },
  { text: "Mail to 'anna@example.de' please.", found: [['EMAIL', 'anna@example.de']], notFound: [['EMAIL', "'anna@example.de"]] },
  // An IBAN's check digits tell one wrapped or tab-parted number from two; a phone number has none and stays on its line.
  { text: 'Bitte auf DE89 3704 0044\n0532 0130 00 überweisen.', found: [['IBAN', 'DE89 3704 0044\n0532 0130 00']], notFound: [['PHONE', '0532 0130 00']] },
  { text: 'IBAN:\tDE89\t3704\t0044\t0532\t0130\t00\r\nBIC:', found: [['IBAN', 'DE89\t3704\t0044\t0532\t0130\t00']] },
  { text: 'IBAN DE89  3704  0044  0532  0130  00.', found: [['IBAN', 'DE89  3704  0044  0532  0130  00']] },
  // A column of figures is no card number, although these four lines pass its check as one.
  { text: 'Summen:\n4111\n1111\n1111\n1111\nEnde', found: [], notFound: [['CREDIT_CARD', '4111\n1111\n1111\n1111']] },
  { text: 'Tel. 030 1234567\n030 7654321', found: [['PHONE', '030 1234567'], ['PHONE', '030 7654321']] },
];

async function stored(backend: RunningBackend, text: string): Promise<Array<{ pii_type: string; text: string }>> {
  const doc = await paste(backend, text);
  await detect(backend, doc.id);
  return backend.json('GET', `/documents/${doc.id}/detections`);
}

describe('detection finds what a realistic letter holds', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  for (const { text, found, notFound = [] } of CASES) {
    test(JSON.stringify(text), async () => {
      const detections = (await stored(backend, text)).map((d) => [d.pii_type, d.text]);
      for (const expected of found) assert.ok(detections.some(([t, v]) => t === expected[0] && v === expected[1]), `${expected} in ${JSON.stringify(detections)}`);
      for (const unexpected of notFound) assert.ok(!detections.some(([t, v]) => t === unexpected[0] && v === unexpected[1]), `no ${unexpected}`);
    });
  }

  test('the English sample leaks neither its case number nor its address', async () => {
    const sample = await backend.json('POST', '/documents/sample', { body: { lang: 'en' } });
    await detect(backend, sample.id);
    const found = (await backend.json('GET', `/documents/${sample.id}/detections`)).map((d: { pii_type: string; text: string }) => `${d.pii_type} ${d.text}`);
    for (const expected of ['CASE_NUMBER 2024-CV-01234', 'ADDRESS 221 Baker Street']) assert.ok(found.includes(expected), JSON.stringify(found));
  });

  test('every stage progress names a stage text the front end has', async () => {
    const doc = await paste(backend, 'Anna Schmidt\n'.repeat(6000));
    const progress = (await detect(backend, doc.id)).filter((e) => e.event === 'stage_progress');
    assert.ok(progress.length > 1);
    for (const event of progress) assert.equal(event.data.message_key, `${event.data.stage}_start`);
  });
});

// A value found once (from its context), then written again: every writing listed is a detection of
// the same type and cluster, and no detection has a text listed under `not`.
const REPEATS: Array<{ text: string; type: string; writings: string[]; not?: string[] }> = [
  {
    text: "Ms Siobhan O'Reilly met John Smith. Later Siobhan O'Reilly called again. Regards, Siobhan O'Reilly",
    type: 'PERSON',
    writings: ["Siobhan O'Reilly", "Siobhan O'Reilly", "Siobhan O'Reilly"],
  },
  {
    text: `Ms Siobhan O'Reilly wrote.\nSigned: Siobhan\r\nO’Reilly, Siobhan${NBSP}O'Reilly and SIOBHAN O'REILLY.`,
    type: 'PERSON',
    writings: ["Siobhan O'Reilly", 'Siobhan\r\nO’Reilly', `Siobhan${NBSP}O'Reilly`],
    not: ["SIOBHAN O'REILLY"],
  },
  {
    text: 'Herr Kowalczyk schreibt. Kowalczyks Hund und Frau Kowalczyk-Nowak kennen Kowalczyk.',
    type: 'PERSON',
    writings: ['Kowalczyk', 'Kowalczyk'],
    not: ['Kowalczyks'],
  },
  {
    text: 'Our reference: Case No. 2024-CV-01234. Please quote 2024-CV-01234 in every reply.',
    type: 'CASE_NUMBER',
    writings: ['2024-CV-01234', '2024-CV-01234'],
  },
];

describe('a value found once is found wherever the text holds it', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  for (const { text, type, writings, not = [] } of REPEATS) {
    test(JSON.stringify(text), async () => {
      const doc = await paste(backend, text);
      const events = await detect(backend, doc.id);
      const detections: Array<{ pii_type: string; text: string; cluster_id: string; start: number }> = await backend.json('GET', `/documents/${doc.id}/detections`);
      const streamed = events.filter((e) => e.event === 'detections_batch').flatMap((e) => e.data.detections.map((d: { start: number }) => d.start));
      assert.deepEqual(streamed.sort((a, b) => a - b), detections.map((d) => d.start), 'the repeats are streamed as they are stored');
      const of = detections.filter((d) => writings.includes(d.text));
      assert.deepEqual(of.map((d) => d.text), writings, JSON.stringify(detections));
      assert.ok(of.every((d) => d.pii_type === type && d.cluster_id === of[0]!.cluster_id), JSON.stringify(of));
      for (const text of not) assert.ok(!detections.some((d) => d.text === text), `no ${text}`);
      const { anonymized_text: anonymized } = await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
      const asWord = (writing: string) => new RegExp(`(?<!\\p{L})${writing.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}(?!\\p{L})`, 'u');
      for (const writing of writings) assert.doesNotMatch(anonymized, asWord(writing));
    });
  }
});

// A value found once and written again with blanks its finder does not take, so that the finders
// see only its words, each a weaker finding of its own: the writing is still the one value, and a
// strict threshold that keeps the weak words leaves none of it in clear.
const PARTED_REPEATS: Array<{ text: string; writings: string[] }> = [
  { text: 'Frau Anna Schmidt schrieb. Dann rief Anna\nSchmidt an, und Anna  Schmidt kam.', writings: ['Anna Schmidt', 'Anna\nSchmidt', 'Anna  Schmidt'] },
  { text: 'Herr Jürgen Müller kam. Gez. Jürgen\r\nMüller', writings: ['Jürgen Müller', 'Jürgen\r\nMüller'] },
];

describe('a value written again with other blanks is the whole value, not its words', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  for (const { text, writings } of PARTED_REPEATS) {
    test(JSON.stringify(text), async () => {
      const doc = await paste(backend, text);
      await detect(backend, doc.id);
      const detections: Array<{ text: string; cluster_id: string; confidence: number }> = await backend.json('GET', `/documents/${doc.id}/detections`);
      assert.deepEqual(detections.map((d) => d.text), writings);
      assert.equal(new Set(detections.map((d) => d.cluster_id)).size, 1, JSON.stringify(detections));
      const { anonymized_text: anonymized } = await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: { confidence_threshold: 0.7 } });
      assert.doesNotMatch(anonymized, /Anna|Schmidt|Jürgen|Müller/, anonymized);
    });
  }

  // In a table the tabs and line ends part cells and rows: the name is found cell by cell, so that
  // the anonymized table keeps every cell and row, and no cell of it stays in clear.
  const TABLES: Array<[string, string]> = [
    ['first name and surname side by side', 'Vorname\tNachname\tNotiz\r\nAnna\tSchmidt\tRückruf an Frau Anna Schmidt\r\n'],
    ['a name over two rows', 'Name;Notiz\r\nKontakt: Frau Anna Schmidt;Anna\r\nSchmidt;erledigt\r\n'],
  ];
  for (const [name, table] of TABLES) {
    test(`in a CSV: ${name}`, async () => {
      const upload = await backend.api('POST', '/documents/upload', { rawBody: uploadForm({}, { name: 'kontakte.csv', type: 'text/csv', content: table }) });
      const doc = await upload.json();
      await detect(backend, doc.id);
      const { anonymized_text: anonymized } = await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: { confidence_threshold: 0.7 } });
      assert.doesNotMatch(anonymized, /Anna|Schmidt/, anonymized);
      const shape = (text: string) => text.split('\r\n').map((row) => row.split(/[\t;]/).length);
      assert.deepEqual(shape(anonymized), shape(table), anonymized);
    });
  }
});

// Filler that holds no personal data and no line break, to push a value across a 32 KiB slice cut.
function across(cuts: Array<[offset: number, value: string]>): string {
  let text = '';
  for (const [index, [offset, value]] of cuts.entries()) {
    const start = (index + 1) * 32 * 1024 - offset;
    const gap = start - text.length - 1;
    text += `${'lorem ipsum dolor sit amet '.repeat(Math.ceil(gap / 27)).slice(0, gap)} ${value}`;
  }
  return `${text} lorem ipsum`;
}

/** The pieces a partial finding would leave: every run of three or more letters or digits, and any accent written on its own. */
function pieces(value: string): string[] {
  const decomposed = value.normalize('NFD');
  return [...decomposed.split(/[^\p{L}\p{N}]+/u).filter((p) => p.length >= 3), ...(value.match(/\p{M}/gu) ?? [])];
}

// Each text plants values; the anonymised text must hold no piece of any of them, and keeps what is listed.
const LEAKS: Array<{ name: string; text: string; planted: string[]; kept?: string[]; rules?: Array<Record<string, unknown>> }> = [
  {
    name: 'values across the cuts of a text without line breaks',
    text: across([
      [10, 'anna.schmidt@example.com'],
      [12, 'DE89 3704 0044 0532 0130 00'],
      [8, 'Thomas Müller'],
      [5, '+49 30 12345678'],
    ]),
    planted: ['anna.schmidt@example.com', 'DE89 3704 0044 0532 0130 00', 'Thomas Müller', '+49 30 12345678'],
  },
  {
    name: 'decomposed umlauts',
    text: 'Herr Thomas Mu\u0308ller schreibt an jo\u0308rg.weiss@example.com.',
    planted: ['Thomas Mu\u0308ller', 'jo\u0308rg.weiss@example.com'],
  },
  {
    name: 'invisible characters inside values',
    text: 'Anna Schm\u200bidt zahlt von DE89\u200b3704 0044 0532 0130 00 an maria.we\u00adber@example.com.',
    planted: ['Anna Schm\u200bidt', 'DE89\u200b3704 0044 0532 0130 00', 'maria.we\u00adber@example.com'],
  },
  {
    name: 'numbers parted by no-break blanks',
    text: `Tel. 030${NBSP}12345678 · IBAN DE89${NNBSP}3704${NNBSP}0044${NNBSP}0532${NNBSP}0130${NNBSP}00 · +44${NBSP}20${NBSP}7946${NBSP}0958`,
    planted: [`030${NBSP}12345678`, `DE89${NNBSP}3704${NNBSP}0044${NNBSP}0532${NNBSP}0130${NNBSP}00`, `+44${NBSP}20${NBSP}7946${NBSP}0958`],
  },
  {
    name: 'an always-flag term inside longer values',
    text: 'Quellborn antwortet an anna.schmidt@quellborn.de; zahlen Sie auf GB82 WEST 1234 5698 7654 32.',
    planted: ['anna.schmidt@quellborn.de', 'GB82 WEST 1234 5698 7654 32', 'Quellborn'],
    rules: [
      { term: 'Quellborn', kind: 'always_flag', label: 'MANDANT' },
      { term: 'West', kind: 'always_flag', pii_type: 'ORGANIZATION' },
    ],
  },
  {
    name: 'a never-flag term inside a longer value',
    text: 'Wir sitzen in Berlin; die Anschrift lautet Hauptstraße 5, 10115 Berlin.',
    planted: ['Hauptstraße 5', '10115'],
    kept: ['in Berlin;'],
    rules: [{ term: 'Berlin', kind: 'never_flag' }],
  },
];

describe('the anonymised text keeps no piece of a found value', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  for (const { name, text, planted, kept = [], rules = [] } of LEAKS) {
    test(name, async () => {
      const created = [];
      for (const fields of rules) {
        const body = { pii_type: null, label: null, case_sensitive: false, whole_word: true, rule_type: 'term', ...fields };
        created.push(await backend.json('POST', '/rules', { body }));
      }
      try {
        const doc = await paste(backend, text);
        await detect(backend, doc.id);
        const { anonymized_text: anonymized } = await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
        for (const piece of planted.flatMap(pieces)) assert.ok(!anonymized.normalize('NFD').includes(piece), `${JSON.stringify(piece)} left in ${JSON.stringify(anonymized.slice(0, 400))}`);
        for (const part of kept) assert.ok(anonymized.includes(part), `${part} kept`);
      } finally {
        for (const rule of created) await backend.json('DELETE', `/rules/${rule.id}`);
      }
    });
  }
});

describe('uploaded text files', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  const TEXT = 'Grüße an Jürgen Weiß – 😀';
  const utf16le = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(TEXT, 'utf16le')]);
  const utf16be = Buffer.from(utf16le.map((_, i) => utf16le[i ^ 1]!));
  for (const [name, bytes] of [
    ['UTF-8', Buffer.from(TEXT)],
    ['UTF-8 with a byte-order mark', Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(TEXT)])],
    ['UTF-16 LE with a byte-order mark', utf16le],
    ['UTF-16 BE with a byte-order mark', utf16be],
    ['Windows-1252', Buffer.from([0x47, 0x72, 0xfc, 0xdf, 0x65])],
  ] as const) {
    test(`${name} is read as text`, async () => {
      const form = uploadForm({}, { name: 'letter.txt', type: 'text/plain', content: new Uint8Array(bytes) });
      const doc = await backend.json('POST', '/documents/upload', { rawBody: form });
      assert.equal(doc.text, name === 'Windows-1252' ? 'Grüße' : TEXT);
    });
  }

  test('keep the name as the browser sent it, umlauts and CJK included', async () => {
    const filename = 'Überprüfung für Jürgen – 契約書の確認.txt';
    const form = uploadForm({}, { name: filename, type: 'text/plain', content: TEXT });
    const doc = await backend.json('POST', '/documents/upload', { rawBody: form });
    assert.equal(doc.filename, filename);
  });
});

describe('detection trials of a test build', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  test('answer the next requests with the failures given, then run normally', async () => {
    const doc = await paste(backend, 'Anna Schmidt');
    await backend.json('POST', '/test/detect-trial', { body: { failures: [{ status: 409, detail: 'busy' }] } });
    const refused = await backend.api('POST', `/documents/${doc.id}/detect`);
    assert.equal(refused.status, 409);
    assert.equal((await refused.json()).detail, 'busy');
    assert.equal((await detect(backend, doc.id)).at(-1)?.event, 'complete');
  });

  test('pace the events and cut the stream', async () => {
    const doc = await paste(backend, 'Anna Schmidt');
    await backend.json('POST', '/test/detect-trial', { body: { event_delay_ms: 20, cut_after_events: 2 } });
    const started = performance.now();
    const events = await detect(backend, doc.id);
    assert.deepEqual(events.map((e) => e.event), ['queue_wait', 'stage_start']);
    assert.ok(performance.now() - started >= 40);
    await backend.json('POST', '/test/detect-trial', { body: {} });
  });
});
