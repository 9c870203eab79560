// The interface language across a restart of the real shell window: the desktop's language decides
// the first start only; a language the person chose is the one the next start shows, also when the
// page comes up on another port and so finds its own storage empty; and a first start left before
// the backend answered is still a first start the next time.
import { execFile } from 'node:child_process';
import { once } from 'node:events';
import { chmod, mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { promisify } from 'node:util';
import assert from 'node:assert/strict';

import { artifactPath, backendRequest, clickFound, launchShell, retryUntil, WAIT_MS } from '../../e2e/support/shell-driver.mjs';

// The same home for both starts, as a person's machine keeps it, and a German desktop: the German
// locale is compiled into the test's own folder, so the machine needs none installed.
const home = await mkdtemp(join(tmpdir(), 'quelda-language-home-'));
const locales = join(home, 'locales');
await mkdir(locales);
await promisify(execFile)('localedef', ['-i', 'de_DE', '-f', 'UTF-8', join(locales, 'de_DE.UTF-8')]);
const desktop = { LOCPATH: locales, LANG: 'de_DE.UTF-8', LANGUAGE: 'de_DE:de' };
let shell;

const homes = [home];

after(async () => {
  await shell?.close();
  await Promise.all(homes.map((folder) => rm(folder, { recursive: true, force: true })));
});

async function tabs(page) {
  return page.eval("[...document.querySelectorAll('[role=tab]')].map((e) => e.textContent.trim())");
}

async function waitForTabs(page, expected) {
  await retryUntil(async () => ((await tabs(page)).join('|') === expected.join('|') ? true : undefined), WAIT_MS, `the tabs ${expected.join(', ')}`);
}

async function clickText(page, selector, text) {
  await clickFound(
    page,
    `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)} && e.getClientRects().length > 0)`,
    `${selector} with the text "${text}"`,
  );
}

test('a chosen English survives a restart on a German desktop', async () => {
  shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN, env: desktop, home });
  await waitForTabs(shell.page, ['Anonymisieren', 'De-Anonymisieren', 'Einstellungen']);
  // The tour covers the first main view; it is dismissed as a person would.
  await retryUntil(
    async () => ((await shell.page.eval("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Tour überspringen')")) ? true : undefined),
    WAIT_MS,
    'the tour',
  );
  await clickText(shell.page, 'button', 'Tour überspringen');
  await clickText(shell.page, '[role=tab]', 'Einstellungen');
  await clickFound(shell.page, `document.querySelector('[role=combobox][aria-label="Sprache"]')`, 'the language select');
  await clickText(shell.page, '[role=option]', 'English');
  await waitForTabs(shell.page, ['Anonymize', 'De-Anonymize', 'Settings']);
  await shell.close();
  shell = null;

  shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN, env: desktop, home });
  await shell.page.waitForSelector('[role=tab]');
  await waitForTabs(shell.page, ['Anonymize', 'De-Anonymize', 'Settings']);
  await shell.page.screenshot(artifactPath('shell-language-after-restart-en.png'));
});

// Binds the port; a port some other program took in the meantime is just as taken.
async function holdPort(server, port) {
  const listening = once(server, 'listening').then(() => true);
  const refused = once(server, 'error').then(([error]) => {
    if (error.code !== 'EADDRINUSE') throw error;
    return false;
  });
  server.listen(port, '::');
  await Promise.race([listening, refused]);
}

test('the chosen English survives a restart onto another port', async () => {
  // Another program holds the port the page was served on, so the shell serves it on a new one,
  // whose origin has no stored language: only the shell knows that this is no first start.
  const previous = Number(await shell.page.eval('location.port'));
  await shell.close();
  shell = null;
  const holder = createServer();
  try {
    await holdPort(holder, previous);
    shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN, env: desktop, home });
    await shell.page.waitForSelector('[role=tab]');
    assert.notEqual(Number(await shell.page.eval('location.port')), previous);
    await waitForTabs(shell.page, ['Anonymize', 'De-Anonymize', 'Settings']);
  } finally {
    holder.close();
  }
});

test('a first start left before the backend answered is a first start again', async () => {
  await shell?.close();
  shell = null;
  const freshHome = await mkdtemp(join(tmpdir(), 'quelda-language-home-'));
  homes.push(freshHome);
  // A backend that never answers, as one loading its models for minutes: the person gives up on
  // the start screen.
  const silent = join(freshHome, 'silent-backend');
  await writeFile(silent, '#!/bin/sh\nexec sleep 600\n');
  await chmod(silent, 0o755);
  shell = await launchShell({ backend: silent, env: desktop, home: freshHome });
  await retryUntil(
    async () => ((await shell.page.eval("document.body.textContent.includes('Wird gestartet')")) ? true : undefined),
    WAIT_MS,
    'the start screen in German',
  );
  await shell.close();
  shell = null;

  shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN, env: desktop, home: freshHome });
  await retryUntil(
    async () => ((await shell.page.eval("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Tour überspringen')")) ? true : undefined),
    WAIT_MS,
    'the tour in German',
  );
  // The desktop's language went to the backend, as on any first start.
  assert.equal((await backendRequest(shell.page, 'GET', '/settings')).ui_language, 'de');
  await waitForTabs(shell.page, ['Anonymisieren', 'De-Anonymisieren', 'Einstellungen']);
});
