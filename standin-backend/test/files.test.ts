import assert from 'node:assert/strict';
import { request } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { detect, type RunningBackend, startBackend, uploadForm } from './harness.ts';

async function upload(backend: RunningBackend, name: string, content: string | Uint8Array, type = 'text/plain') {
  const response = await backend.api('POST', '/documents/upload', { rawBody: uploadForm({ project_id: 'default' }, { name, type, content }) });
  return { status: response.status, body: await response.json() };
}

/**
 * An upload on a connection of its own: building a large body can take longer than the server keeps
 * an idle connection open, and a POST sent on a connection the server has just closed is not retried.
 */
async function uploadAlone(backend: RunningBackend, name: string, content: Uint8Array) {
  const form = new Response(uploadForm({ project_id: 'default' }, { name, type: 'text/plain', content }));
  const payload = Buffer.from(await form.arrayBuffer());
  return new Promise<{ status: number; body: any }>((resolve, reject) => {
    const headers = { 'Content-Type': form.headers.get('content-type')!, 'Content-Length': payload.length, 'X-Quelda-Token': backend.token! };
    const req = request(`${backend.url}/api/documents/upload`, { method: 'POST', agent: false, headers }, (res) => {
      const parts: Buffer[] = [];
      res.on('data', (chunk: Buffer) => parts.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode!, body: JSON.parse(Buffer.concat(parts).toString('utf8')) }));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(payload);
  });
}

/** The file name a download offers, read from its filename* parameter as a browser does. */
function downloadName(response: Response): string {
  const match = /filename\*=UTF-8''([^;]+)/.exec(response.headers.get('content-disposition') ?? '');
  return decodeURIComponent(match?.[1] ?? '');
}

describe('uploaded file names', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  for (const name of ['Brief an Jürgen Weiß.txt', 'Ωmega – Проект Ελλάδα.txt', 'Kundenliste 東京 😀.csv', 'Zoë "Zitat" Müller.txt']) {
    test(`${name} shows, lists, logs and exports as written`, async () => {
      const { status, body: doc } = await upload(backend, name, 'Anna Schmidt wohnt in Berlin.');
      assert.equal(status, 200);
      assert.equal(doc.filename, name);
      const listed = await backend.json('GET', '/projects/default/documents');
      assert.equal(listed.find((d: any) => d.id === doc.id).filename, name);
      const logged = await backend.json('GET', '/processing-log?operation=document_created');
      assert.equal(logged.entries.find((e: any) => e.document_id === doc.id).document_filename, name);
      await detect(backend, doc.id);
      await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
      const exported = await backend.api('GET', `/documents/${doc.id}/export?format=txt`);
      assert.equal(downloadName(exported), `${name.slice(0, name.lastIndexOf('.'))}_anonymized.txt`);
    });
  }
});

// Every byte from 0x80 on, and what the Windows-1252 code page writes with it: its five free bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) read as the C1 characters of their number.
const HIGH_1252_BYTES = Array.from({ length: 128 }, (_, i) => String.fromCharCode(0x80 + i)).join('');
const HIGH_1252_TEXT =
  '€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008dŽ\u008f\u0090‘’“”•–—˜™š›œ\u009džŸ' + HIGH_1252_BYTES.slice(32);

describe('uploaded file contents', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  const LETTER = 'Sehr geehrte Frau Weiß,\nanbei die Unterlagen.\n';
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...Array.from({ length: 4096 }, (_, i) => (i * 37 + 11) % 256)]);
  const noNulBinary = new Uint8Array(Array.from({ length: 4096 }, (_, i) => 1 + ((i * 53) % 31)));
  const utf16le = Buffer.from(LETTER, 'utf16le');
  const utf16be = Buffer.from(utf16le.map((_, i) => utf16le[i ^ 1]!));
  const CYRILLIC = 'Уважаемый Иван Петров, документы прилагаются.\n';
  const JAPANESE = '東京都千代田区の山田太郎様へ、書類を同封します。';
  // Text given as one character per byte, for writing bytes that are not UTF-8.
  const windows1252 = (bytes: string) => Buffer.from(bytes, 'latin1');

  const readable: Array<[string, Uint8Array, string]> = [
    ['UTF-16 LE without a byte-order mark', utf16le, LETTER],
    ['UTF-16 BE without a byte-order mark', utf16be, LETTER],
    ['Cyrillic UTF-16 LE without a byte-order mark', Buffer.from(CYRILLIC, 'utf16le'), CYRILLIC],
    ['old Mac line ends (CR only)', Buffer.from('Zeile eins\rZeile zwei\r\rEnde'), 'Zeile eins\nZeile zwei\n\nEnde'],
    ['Windows line ends', Buffer.from('eins\r\nzwei'), 'eins\r\nzwei'],
    ['one stray control character in a long text', Buffer.from(`${'Text ohne Fehler. '.repeat(10)}\u0007Ende`), `${'Text ohne Fehler. '.repeat(10)}\u0007Ende`],
    ['an escape and a bell in a short note', Buffer.from('Hallo\u001b Welt\u0007'), 'Hallo\u001b Welt\u0007'],
    // 0x80..0x9F are the euro sign, typographic quotes and dashes there, not control characters.
    ['a short Windows-1252 letter', windows1252('Betrag: 250 \x80 \x96 \x84Danke\x93'), 'Betrag: 250 € – „Danke“'],
    ['every Windows-1252 character above 0x7F', windows1252(HIGH_1252_BYTES), HIGH_1252_TEXT],
  ];
  for (const [name, bytes, text] of readable) {
    test(`${name} is read as its text`, async () => {
      const { status, body } = await upload(backend, 'brief.txt', bytes);
      assert.equal(status, 200, JSON.stringify(body));
      assert.equal(body.text, text);
    });
  }

  const unreadable: Array<[string, string, Uint8Array]> = [
    ['an image renamed .txt', 'photo.txt', png],
    ['binary without NUL bytes', 'data.txt', noNulBinary],
    ['a binary CSV', 'table.csv', png],
    ['UTF-16 without a byte-order mark whose bytes show no pattern', 'brief.txt', Buffer.from(JAPANESE, 'utf16le')],
  ];
  for (const [name, filename, bytes] of unreadable) {
    test(`${name} is refused as an extraction failure`, async () => {
      const { status, body } = await upload(backend, filename, bytes);
      assert.equal(status, 422);
      assert.equal(body.error_code, 'EXTRACTION_FAILED');
    });
  }

  test('a file of the 50 MB the front end admits is taken whole', async () => {
    const size = 50 * 1024 * 1024;
    const { status, body } = await uploadAlone(backend, 'big.txt', new Uint8Array(size).fill(0x61));
    assert.equal(status, 200, JSON.stringify(body).slice(0, 200));
    assert.equal(body.char_count, size);
    await backend.json('DELETE', `/documents/${body.id}`);
  });
});

describe('an anonymized export is written as its upload was', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  const CSV = 'Name;Mail;Notiz\r\nJürgen Weiß;juergen@example.de;Grüße – 250 €\r\n';
  // The two characters of these texts that Windows-1252 writes above 0x7F outside Latin-1.
  const cp1252 = (text: string) => Buffer.from(text.replaceAll('€', '\x80').replaceAll('–', '\x96'), 'latin1');
  const cases: Array<[string, string, (text: string) => Buffer, string]> = [
    ['a Windows-1252 CSV', 'kunden.csv', cp1252, 'windows-1252'],
    ['a UTF-8 CSV with a byte-order mark', 'kunden.csv', (text) => Buffer.from(`\ufeff${text}`), 'utf-8'],
    ['UTF-16 LE text with a byte-order mark', 'kunden.txt', (text) => Buffer.from(`\ufeff${text}`, 'utf16le'), 'utf-16le'],
  ];
  for (const [name, file, encode, charset] of cases) {
    test(name, async () => {
      const { status, body: doc } = await upload(backend, file, encode(CSV), file.endsWith('.csv') ? 'text/csv' : 'text/plain');
      assert.equal(status, 200, JSON.stringify(doc));
      assert.equal(doc.text, CSV);
      await detect(backend, doc.id);
      const { anonymized_text: anonymized } = await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
      assert.doesNotMatch(anonymized, /Jürgen|juergen/);
      const exported = await backend.api('GET', `/documents/${doc.id}/export?format=${file.slice(-3)}`);
      assert.equal(exported.headers.get('content-type'), `${file.endsWith('.csv') ? 'text/csv' : 'text/plain'}; charset=${charset}`);
      assert.equal(Buffer.from(await exported.arrayBuffer()).toString('hex'), encode(anonymized).toString('hex'));
    });
  }

  test('text with lone CR line ends keeps them, a file with LF too keeps its LF', async () => {
    for (const [file, ends] of [['mac.txt', '\r'], ['mixed.txt', '\n']] as const) {
      const written = file === 'mac.txt' ? CSV.replaceAll('\r\n', '\r') : CSV.replace('\r\n', '\r').replace('\r\n', '\n');
      const { body: doc } = await upload(backend, file, Buffer.from(written), 'text/plain');
      assert.equal(doc.text, CSV.replaceAll('\r\n', '\n'));
      await detect(backend, doc.id);
      const { anonymized_text: anonymized } = await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
      assert.doesNotMatch(anonymized, /\r/);
      const exported = Buffer.from(await (await backend.api('GET', `/documents/${doc.id}/export?format=txt`)).arrayBuffer());
      assert.equal(JSON.stringify(exported.toString()), JSON.stringify(anonymized.replaceAll('\n', ends)), file);
    }
  });
});
