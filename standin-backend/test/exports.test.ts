import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { parse } from 'csv-parse/sync';
import { paste, pdfWords, type RunningBackend, startBackend, uploadForm } from './harness.ts';

// Cells a spreadsheet program would run as formulas, planted where each export takes its cells from.
const PLANTED = ['+49 170 1234567', '=HYPERLINK("http://evil.example","Klick")', '-2+3', '@SUM(A1:A9)'];
const PROJECT_NAME = '=1+2 Project';
const FILE_NAME = '=cmd|calc!A0.txt';
const FORMULA_START = /^[=+\-@\t\r]/;

describe('CSV files the stand-in writes', () => {
  let backend: RunningBackend;
  let projectId: string;
  before(async () => {
    backend = await startBackend();
    const project = await backend.json('POST', '/projects', { body: { name: PROJECT_NAME } });
    const doc = await paste(backend, PLANTED.join('\n'), project.id);
    let start = 0;
    for (const value of PLANTED) {
      await backend.json('POST', `/documents/${doc.id}/detections`, { body: { start, end: start + value.length, text: value, pii_type: 'OTHER' } });
      start += value.length + 1;
    }
    await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
    await backend.json('POST', '/documents/upload', { rawBody: uploadForm({ project_id: project.id }, { name: FILE_NAME, type: 'text/plain', content: 'Notiz' }) });
    projectId = project.id;
  });
  after(() => backend.stop());

  const exports: Array<[string, (projectId: string) => string, string[]]> = [
    ['mapping, English', (id) => `/projects/${id}/mapping/export?format=csv&lang=en`, PLANTED],
    ['mapping, German', (id) => `/projects/${id}/mapping/export?format=csv&lang=de`, PLANTED],
    ['processing log, English', () => '/processing-log/export?format=csv&lang=en', [PROJECT_NAME, FILE_NAME]],
    ['processing log, German', () => '/processing-log/export?format=csv&lang=de', [PROJECT_NAME, FILE_NAME]],
  ];
  for (const [name, path, expected] of exports) {
    test(`the ${name} export starts no cell as a formula and keeps every value`, async () => {
      const response = await backend.api('GET', path(projectId));
      assert.equal(response.status, 200);
      const text = (await response.text()).replace(/^\ufeff/, '');
      const rows: string[][] = parse(text, { delimiter: name.endsWith('German') ? ';' : ',' });
      const cells = rows.flat();
      for (const cell of cells) assert.doesNotMatch(cell, FORMULA_START, cell);
      const values = cells.map((cell) => (cell.startsWith("'") ? cell.slice(1) : cell));
      for (const value of expected) assert.ok(values.includes(value), `${value} in ${JSON.stringify(values)}`);
    });
  }
});

describe('PDF files the stand-in writes', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  const LONG_WORD = 'Rechtsschutzversicherungsgesellschaften'.repeat(3);
  const NAME = `Проект Ωmega & Ελλάδα ${LONG_WORD}`;

  /** The words of a certificate and a log PDF of a project by that name, each checked to stay on its page. */
  async function destroyedProjectPdfs(name: string, lang: { certificate: string; log: string }): Promise<Array<[path: string, text: string]>> {
    const project = await backend.json('POST', '/projects', { body: { name } });
    const doc = await paste(backend, 'Vertrag mit Anna', project.id);
    await backend.json('POST', `/documents/${doc.id}/detections`, { body: { start: 12, end: 16, text: 'Anna', pii_type: 'PERSON' } });
    await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
    await backend.json('POST', `/projects/${project.id}/mapping/destroy`);
    const pdfs: Array<[string, string]> = [];
    for (const path of [`/projects/${project.id}/mapping/destruction-certificate?lang=${lang.certificate}`, `/processing-log/export?format=pdf&lang=${lang.log}&project_id=${project.id}`]) {
      const response = await backend.api('GET', path);
      assert.equal(response.status, 200, path);
      const { text, rightEdges, pageWidth } = pdfWords(Buffer.from(await response.arrayBuffer()));
      assert.ok(pageWidth > 0);
      for (const right of rightEdges) assert.ok(right <= pageWidth, `${path}: a word ends at ${right} of ${pageWidth}`);
      pdfs.push([path, text]);
    }
    return pdfs;
  }

  test('the destruction certificate and the log PDF print a non-Latin name whole and on the page', async () => {
    for (const [path, text] of await destroyedProjectPdfs(NAME, { certificate: 'de', log: 'en' })) {
      assert.ok(text.includes(NAME.replaceAll(' ', '')), `${path}: ${text.slice(0, 300)}`);
    }
  });

  test('Chinese, Japanese and Korean names print in the certificate and the log PDF, also beside Latin letters', async () => {
    const names = ['北京律师事务所', '東京の案件・カタカナ', '서울 사무소 김민준', 'Akte 张伟 (Köln) – 한국'];
    for (const name of names) {
      for (const [path, text] of await destroyedProjectPdfs(name, { certificate: 'en', log: 'de' })) {
        assert.ok(text.includes(name.replaceAll(' ', '')), `${name} in ${path}: ${text.slice(0, 200)}`);
      }
    }
  });
});

describe('names holding half of a character', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  const LONE = ['Akte \ud800', 'Akte \udc00 Ende', '\ud83d'];

  test('a project name with a lone surrogate is refused when it is made and when it is renamed', async () => {
    const project = await backend.json('POST', '/projects', { body: { name: 'Akte Weber' } });
    for (const name of LONE) {
      for (const [method, path] of [['POST', '/projects'], ['PATCH', `/projects/${project.id}`]] as const) {
        const response = await backend.api(method, path, { body: { name } });
        assert.equal(response.status, 422, `${method} ${JSON.stringify(name)}`);
      }
    }
    assert.equal((await backend.json('GET', `/projects/${project.id}`)).name, 'Akte Weber');
  });

  test('a file name with a lone surrogate is kept with U+FFFD, and every download of the document answers and is logged once', async () => {
    const project = await backend.json('POST', '/projects', { body: { name: 'Akte 張 \ud83d\ude00' } });
    const doc = await backend.json('POST', '/documents/paste', { body: { text: 'Vertrag mit Anna', filename: 'Brief \udc00\ud800.txt', project_id: project.id } });
    assert.equal(doc.filename, 'Brief \ufffd\ufffd.txt');
    await backend.json('POST', `/documents/${doc.id}/detections`, { body: { start: 12, end: 16, text: 'Anna', pii_type: 'PERSON' } });
    await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
    const downloads: Array<[string, string]> = [
      [`/documents/${doc.id}/export?format=txt`, 'document_exported'],
      [`/projects/${project.id}/mapping/export?format=csv&lang=en`, 'mapping_exported'],
      [`/projects/${project.id}/mapping/export?format=json&lang=en`, 'mapping_exported'],
    ];
    for (const [path, operation] of downloads) {
      const before = (await backend.json('GET', `/processing-log?operation=${operation}`)).total;
      const response = await backend.api('GET', path);
      assert.equal(response.status, 200, path);
      assert.match(response.headers.get('content-disposition')!, /filename\*=UTF-8''/, path);
      assert.equal((await backend.json('GET', `/processing-log?operation=${operation}`)).total, before + 1, path);
    }
    await backend.json('POST', `/projects/${project.id}/mapping/destroy`);
    const certificate = await backend.api('GET', `/projects/${project.id}/mapping/destruction-certificate?lang=de`);
    assert.equal(certificate.status, 200);
    assert.ok(pdfWords(Buffer.from(await certificate.arrayBuffer())).text.includes('Akte張😀'));
    const log = await backend.api('GET', '/processing-log/export?format=pdf&lang=en');
    assert.ok(pdfWords(Buffer.from(await log.arrayBuffer())).text.includes('Brief\ufffd\ufffd.txt'));
  });
});
