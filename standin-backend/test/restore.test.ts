import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { detect, paste, type RunningBackend, startBackend, uploadForm } from './harness.ts';

// The values of the project's mapping that the reply files below refer to, by a short name.
const VALUES = {
  ANNA: 'Anna Schmidt',
  PHONE: '+49 30 12345678',
  JUERGEN: 'Jürgen Weiß',
  LODZ: 'Łódź',
  CLIENT: 'Schmidt, Anna',
} as const;
type Name = keyof typeof VALUES;

const LETTER = 'Anna Schmidt (Tel. +49 30 12345678) schreibt an Jürgen Weiß in Łódź; Kunde: Schmidt, Anna.';

// Text given as one character per byte: Windows-1252 agrees with Latin-1 for every byte used here but
// 0x80 (€) and 0x96 (–), which these texts write as such bytes.
const cp1252 = (text: string) => Buffer.from(text, 'latin1');
const utf8 = (text: string) => Buffer.from(text);
const utf8Bom = (text: string) => Buffer.from(`\ufeff${text}`);
const utf16leBom = (text: string) => Buffer.from(`\ufeff${text}`, 'utf16le');
const utf16be = (text: string) => Buffer.from(text, 'utf16le').swap16();

/** A reply file, and what its restored file must be, byte for byte. */
interface RestoreCase {
  name: string;
  file: string;
  reply: string;
  encode: (text: string) => Buffer;
  /** The restored file's text (with `encode`), or its bytes where they differ in encoding. */
  restored?: string | Buffer;
  warnings?: string[];
}

const CASES: RestoreCase[] = [
  { name: 'UTF-8 with a byte-order mark and CRLF', file: 'reply.txt', reply: 'Hallo {ANNA},\r\nbitte {PHONE} anrufen.\r\n', encode: utf8Bom },
  // A text file is no spreadsheet: a value at a line's start is written as it is.
  { name: 'UTF-8 with lone CR line ends', file: 'reply.txt', reply: '{PHONE}\rZeile {ANNA}\r\rZeile {JUERGEN}\r', encode: utf8 },
  { name: 'UTF-16 LE with a byte-order mark', file: 'reply.txt', reply: 'Grüße an {JUERGEN} – {ANNA}\r\n', encode: utf16leBom },
  { name: 'UTF-16 BE without a byte-order mark', file: 'reply.txt', reply: 'Antwort an {ANNA} und {JUERGEN}.\n', encode: utf16be },
  { name: 'Windows-1252', file: 'reply.txt', reply: 'Gr\xfc\xdfe an {JUERGEN} \x96 250 \x80\r\n', encode: cp1252 },
  {
    name: 'Windows-1252 given a value the code page cannot write',
    file: 'reply.txt',
    reply: 'Ort: {LODZ} \x96 Gr\xfc\xdfe\r\n',
    encode: cp1252,
    restored: utf8Bom('Ort: Łódź – Grüße\r\n'),
    warnings: ['RESTORED_AS_UTF8'],
  },
  {
    name: 'CSV with commas',
    file: 'reply.csv',
    reply: 'name,phone,note\r\n{ANNA},{PHONE},"sagte ""{ANNA}"""\r\n{CLIENT},=SUM(A1),Tel {PHONE}\r\n',
    encode: utf8,
    restored: 'name,phone,note\r\nAnna Schmidt,\'+49 30 12345678,"sagte ""Anna Schmidt"""\r\n"Schmidt, Anna",=SUM(A1),Tel +49 30 12345678\r\n',
  },
  {
    name: 'CSV with semicolons, as a German spreadsheet writes it',
    file: 'antwort.csv',
    reply: 'Name;Telefon;Notiz\r\n{CLIENT};"{PHONE} mobil";-{ANNA}\r\n',
    encode: utf8Bom,
    restored: 'Name;Telefon;Notiz\r\nSchmidt, Anna;"\'+49 30 12345678 mobil";-Anna Schmidt\r\n',
  },
];

function fill(template: string, with_: (name: Name) => string): string {
  return template.replace(/\{([A-Z]+)\}/g, (_, name: Name) => with_(name));
}

describe('a restored file is the reply file with the values put back', () => {
  let backend: RunningBackend;
  let placeholders: Record<Name, string>;
  before(async () => {
    backend = await startBackend();
    const doc = await paste(backend, LETTER);
    await detect(backend, doc.id);
    for (const value of [VALUES.LODZ, VALUES.CLIENT]) {
      const start = LETTER.indexOf(value);
      await backend.json('POST', `/documents/${doc.id}/detections`, { body: { start, end: start + value.length, text: value, pii_type: 'LOCATION' } });
    }
    const { mapping } = await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
    const byValue = new Map(mapping.map((e: any) => [e.original_text, e.placeholder]));
    placeholders = Object.fromEntries(Object.entries(VALUES).map(([name, value]) => [name, byValue.get(value)])) as Record<Name, string>;
    assert.ok(Object.values(placeholders).every(Boolean), JSON.stringify(mapping));
  });
  after(() => backend.stop());

  for (const { name, file, reply, encode, restored, warnings = [] } of CASES) {
    test(name, async () => {
      const form = uploadForm({ project_id: 'default' }, { name: file, type: file.endsWith('.csv') ? 'text/csv' : 'text/plain', content: encode(fill(reply, (n) => placeholders[n])) });
      const result = await backend.json('POST', '/anonymization/deanonymize-file', { rawBody: form });
      const expected = typeof restored === 'object' ? restored : encode(restored ?? fill(reply, (n) => VALUES[n]));
      const bytes = Buffer.from(result.download.file_base64, 'base64');
      assert.equal(bytes.toString('hex'), expected.toString('hex'), `${JSON.stringify(bytes.toString('latin1'))} is not ${JSON.stringify(expected.toString('latin1'))}`);
      assert.deepEqual(result.warnings.map((w: any) => w.code), warnings);
      assert.deepEqual(result.unmatched_placeholders, []);
    });
  }
});

describe('names written with different blanks', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  test('keep their own form, so the text and a file of it restore byte for byte', async () => {
    const text = 'Anna\u00a0Schmidt rief an.\r\nSpäter schrieb Anna Schmidt, und Anna\u202fSchmidt unterschrieb.';
    const doc = await paste(backend, text);
    await detect(backend, doc.id);
    const result = await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
    assert.deepEqual(result.mapping.map((e: any) => e.original_text).sort(), ['Anna Schmidt', 'Anna\u00a0Schmidt', 'Anna\u202fSchmidt']);
    const restored = await backend.json('POST', '/anonymization/deanonymize', { body: { project_id: 'default', text: result.anonymized_text } });
    assert.equal(restored.restored_text, text);
    assert.equal(restored.exact_restore, true);
    const form = uploadForm({ project_id: 'default' }, { name: 'reply.txt', type: 'text/plain', content: result.anonymized_text });
    const file = await backend.json('POST', '/anonymization/deanonymize-file', { rawBody: form });
    assert.equal(Buffer.from(file.download.file_base64, 'base64').toString('hex'), Buffer.from(text).toString('hex'));
  });
});
