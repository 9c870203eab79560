// A document whose name is long in UTF-8 bytes (umlauts and CJK characters take two and three) is
// saved in the real shell window: the anonymised copy lands in the download folder under a name the
// file system takes, with its "_anonymized" suffix, and a second save gets a numbered name of its own.
import assert from 'node:assert/strict';
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { artifactPath, backendRequest, clickFound, launchShell, retryUntil, WAIT_MS } from '../../e2e/support/shell-driver.mjs';

// 177 characters, 361 bytes: short enough for a cut by characters, too long for the file system.
const FILE_NAME = `${'Überprüfung für Jürgen Größe – '.repeat(3)}${'契約書の確認事項と顧客情報の覚書'.repeat(5)}.txt`;
const LETTER = 'Sehr geehrte Anna Schmidt,\nbitte antworten Sie an anna.schmidt@example.com.';
const LINUX_NAME_BYTES = 255;

let shell;
let page;
let configHome;

/** A real click on the one visible element of the kind whose text is (or, with `partly`, holds) the text, once it is enabled. */
async function press(css, text, { partly = false } = {}) {
  const wanted = JSON.stringify(text);
  await clickFound(
    page,
    `[...document.querySelectorAll(${JSON.stringify(css)})].find((element) => {
      const own = (element.textContent ?? '').trim();
      return element.offsetParent !== null && (${partly} ? own.includes(${wanted}) : own === ${wanted});
    })`,
    `${css} "${text}"`,
  );
}

/** Uploads a file as the page would, with its name in UTF-8 as a browser sends it. */
async function upload(name, text) {
  const port = await page.eval("window.__QUELDA__.invoke('get_backend_port')");
  const token = await page.eval("window.__QUELDA__.invoke('get_api_token')");
  const form = new FormData();
  form.append('file', new Blob([text], { type: 'text/plain' }), name);
  const response = await fetch(`http://127.0.0.1:${port}/api/documents/upload`, { method: 'POST', headers: { 'X-Quelda-Token': token }, body: form });
  assert.equal(response.status, 200, await response.text());
}

async function savedNames(folder) {
  return (await readdir(folder).catch(() => [])).filter((name) => name.endsWith('_anonymized.txt') || name.endsWith(').txt'));
}

before(async () => {
  // No user-dirs.dirs of the machine's user: the download folder is the home's.
  configHome = await mkdtemp(join(tmpdir(), 'quelda-config-'));
  shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN, env: { XDG_CONFIG_HOME: configHome } });
  page = shell.page;
  await page.waitForSelector('[role=tab]');
  await backendRequest(page, 'PUT', '/settings', { onboarding_completed: 'true' });
  await upload(FILE_NAME, LETTER);
  // The tour is marked as seen and the list learns the document: the page starts again. The old
  // page is marked, so that the wait below sees only the reloaded one.
  await page.eval("(document.documentElement.setAttribute('data-before-reload', ''), setTimeout(() => location.reload(), 0), true)");
  const reloaded = "!document.documentElement.hasAttribute('data-before-reload') && document.querySelectorAll('[role=tab]').length === 3";
  await retryUntil(async () => ((await page.eval(reloaded)) ? true : undefined), WAIT_MS, 'the reloaded main view');
});

after(async () => {
  await shell?.close();
  if (configHome) await rm(configHome, { recursive: true, force: true });
});

test('a name long in bytes is saved, shortened before its suffix', async () => {
  assert.ok(Buffer.byteLength(FILE_NAME) > LINUX_NAME_BYTES && [...FILE_NAME].length < 180);
  await press('button', 'Überprüfung für Jürgen', { partly: true });
  await press('button:not([role=tab])', 'Detect PII');
  await press('button:not([role=tab])', 'Anonymize');

  const downloads = join(shell.home, 'Downloads');
  for (const count of [1, 2]) {
    await press('button:not([role=tab])', '.txt');
    await retryUntil(async () => ((await savedNames(downloads)).length === count ? true : undefined), WAIT_MS, `saved file ${count}`);
  }
  const [first, second] = (await savedNames(downloads)).sort((a, b) => a.length - b.length);
  assert.ok(first.startsWith('Überprüfung für Jürgen Größe – '), first);
  assert.ok(first.endsWith('_anonymized.txt'), first);
  assert.equal(second, first.replace(/\.txt$/, ' (1).txt'));
  for (const name of [first, second]) assert.ok(Buffer.byteLength(name) <= LINUX_NAME_BYTES, `${Buffer.byteLength(name)} bytes: ${name}`);
  const saved = await retryUntil(async () => (await readFile(join(downloads, first), 'utf8')) || undefined, WAIT_MS, 'the saved text');
  assert.match(saved, /\[PERSON_1\]/);
  assert.ok(!saved.includes('Anna Schmidt'), saved);
  await page.screenshot(artifactPath('shell-long-file-name.png'));
});
