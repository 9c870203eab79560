// The Settings tab in the real shell window with the stand-in backend: the language switch turns
// every text German and back, and deleting a rule asks the shell's native question.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { artifactPath, backendRequest, launchShell, retryUntil } from '../../e2e/support/shell-driver.mjs';

let shell;
let page;

/** The visible top-level windows of the shell on the test's X display. */
async function shellWindows() {
  const { stdout } = await promisify(execFile)('xdotool', ['search', '--onlyvisible', '--pid', String(shell.process.pid)]).catch(
    () => ({ stdout: '' }),
  );
  return new Set(stdout.split('\n').filter((id) => id !== ''));
}

/** Waits for the one window more than `before`, the native question, and answers it with keys as a person would. */
async function answerQuestion(before, keys) {
  const question = await retryUntil(
    async () => [...(await shellWindows())].find((id) => !before.has(id)),
    30_000,
    'the native question',
  );
  await promisify(execFile)('xdotool', ['windowfocus', '--sync', question, 'key', keys]);
  await retryUntil(async () => ((await shellWindows()).has(question) ? undefined : true), 30_000, `the question closed by ${keys}`);
}

/**
 * Marks the first element that matches the selector and has exactly this text, then clicks it; a
 * page that re-renders between the two (the element went stale) is looked at again.
 */
async function clickText(selector, text) {
  await retryUntil(
    async () => {
      const marked = await page.eval(`(() => {
        document.querySelectorAll('[data-e2e-target]').forEach((e) => e.removeAttribute('data-e2e-target'));
        const found = [...document.querySelectorAll(${JSON.stringify(selector)})]
          .find((e) => e.textContent.trim() === ${JSON.stringify(text)} && e.getClientRects().length > 0);
        if (!found) return false;
        found.setAttribute('data-e2e-target', '');
        return true;
      })()`);
      if (!marked) return undefined;
      await page.click('[data-e2e-target]');
      return true;
    },
    30_000,
    `${selector} with the text "${text}"`,
  );
}

async function choose(selectLabel, option) {
  await page.click(`[role=combobox][aria-label="${selectLabel}"]`);
  await clickText('[role=option]', option);
}

async function visibleTexts(selector) {
  return page.eval(`[...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent.trim())`);
}

/** The backend as the page reaches it, for arranging and checking state. */
const backend = (method, path, body) => backendRequest(page, method, path, body);

before(async () => {
  shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN });
  page = shell.page;
  await page.waitForSelector('[role=tab]', { timeoutMs: 90_000 });
  // The tour covers the first main view; these tests are about Settings. The old page is marked,
  // so that the wait below sees only the reloaded one.
  await backend('PUT', '/settings', { onboarding_completed: 'true' });
  await page.eval("(document.documentElement.setAttribute('data-before-reload', ''), setTimeout(() => location.reload(), 0), true)");
  const reloaded = "!document.documentElement.hasAttribute('data-before-reload') && document.querySelectorAll('[role=tab]').length === 3";
  await retryUntil(async () => ((await page.eval(reloaded).catch(() => false)) ? true : undefined), 60_000, 'the reloaded main view');
});

after(async () => {
  await shell?.close();
});

test('the language switch turns the whole interface German and back', async () => {
  await clickText('[role=tab]', 'Settings');
  await choose('Language', 'Deutsch');
  await retryUntil(async () => ((await visibleTexts('[role=tab]')).includes('Einstellungen') ? true : undefined), 30_000, 'German tabs');
  assert.deepEqual(await visibleTexts('[role=tab]'), ['Anonymisieren', 'De-Anonymisieren', 'Einstellungen']);
  assert.deepEqual(await visibleTexts('nav li button'), ['Allgemein', 'Erkennung', 'Daten & Datenschutz']);
  const headings = await visibleTexts('main h3');
  assert.ok(headings.includes('Sprache') && headings.includes('Darstellung'), headings.join(', '));
  for (const english of ['Language', 'Appearance', 'Settings', 'About']) assert.ok(!headings.includes(english), english);
  assert.equal(await page.eval("localStorage.getItem('quelda_language')"), 'de');
  assert.equal((await backend('GET', '/settings')).ui_language, 'de');
  await page.screenshot(artifactPath('shell-settings-general-de.png'));

  await choose('Sprache', 'English');
  await retryUntil(async () => ((await visibleTexts('[role=tab]')).includes('Settings') ? true : undefined), 30_000, 'English tabs');
  assert.deepEqual(await visibleTexts('[role=tab]'), ['Anonymize', 'De-Anonymize', 'Settings']);
  assert.ok((await visibleTexts('main h3')).includes('Language'));
  assert.equal((await backend('GET', '/settings')).ui_language, 'en');
});

test('deleting a rule asks the native question: Escape keeps the rule, OK deletes it', async () => {
  await backend('POST', '/rules', {
    term: 'Becker & Partner',
    kind: 'never_flag',
    pii_type: null,
    case_sensitive: false,
    whole_word: true,
    rule_type: 'term',
    label: null,
  });
  // A question asked by the page itself would be recorded here instead of opening a window.
  await page.eval("(window.__pageQuestions = [], window.confirm = (message) => (window.__pageQuestions.push(message), false), true)");
  await clickText('nav li button', 'Detection');
  await page.waitForSelector('button[aria-label="Delete"]');
  const before = await shellWindows();
  assert.ok(before.size > 0, 'the main window is not visible to xdotool');
  // Pressed after the call returns: a modal question opening within a driver command can fail it.
  const pressDelete = () =>
    page.eval("(setTimeout(() => document.querySelector('button[aria-label=\"Delete\"]').click(), 0), true)");

  await pressDelete();
  await answerQuestion(before, 'Escape');
  assert.equal((await backend('GET', '/rules')).rules.length, 1);

  await pressDelete();
  await answerQuestion(before, 'alt+o');
  await retryUntil(async () => ((await backend('GET', '/rules')).rules.length === 0 ? true : undefined), 30_000, 'the rule deleted');
  assert.deepEqual(await page.eval('window.__pageQuestions'), []);
  await page.screenshot(artifactPath('shell-settings-rules-en.png'));
});
