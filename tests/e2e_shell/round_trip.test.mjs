// The whole round trip in the real shell window with the stand-in backend, in English and in
// German: paste a letter, detect, anonymise, and restore a reply that moves the placeholders
// around. Controls are found by their translated text or label, as a person finds them.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';

import { artifactPath, backendRequest, clickFound, launchShell, retryUntil, WAIT_MS } from '../../e2e/support/shell-driver.mjs';

const locales = new URL('../../frontend/src/i18n/locales/', import.meta.url);
const texts = async (language) => JSON.parse(await readFile(new URL(`${language}.json`, locales), 'utf8'));

const ORIGINALS = ['Anna Schmidt', 'Thomas Müller', 'anna.schmidt@example.com'];
const LETTERS = {
  en: 'Dear Anna Schmidt,\nplease forward this to Thomas Müller and reply to anna.schmidt@example.com.',
  de: 'Sehr geehrte Anna Schmidt,\nbitte leiten Sie dies an Thomas Müller weiter und antworten Sie an anna.schmidt@example.com.',
};

const PLACEHOLDER = /\[[A-Z][A-Z_]*_\d+\]/g;

/** The one visible, enabled element of the kind with exactly this text or label (page side). */
function findExpression(css, text) {
  return `[...document.querySelectorAll(${JSON.stringify(css)})].find((element) =>
    element.offsetParent !== null && !element.disabled &&
    ((element.textContent ?? '').trim() === ${JSON.stringify(text)} || element.getAttribute('aria-label') === ${JSON.stringify(text)}))`;
}

/**
 * Notes every distinct place on screen of the element `find` gives, after each change of the page,
 * with what stood above it then (each element before it on its way up to the body), which tells
 * what pushed it when it moved.
 */
function recordPlaces(find) {
  return `(() => {
    window.__places = [];
    new MutationObserver(() => {
      const found = ${find};
      if (!found) return;
      const box = found.getBoundingClientRect();
      const place = Math.round(box.x) + ',' + Math.round(box.y);
      if (window.__places.some((noted) => noted.place === place)) return;
      const above = [];
      for (let level = found; level && level !== document.body; level = level.parentElement) {
        for (let before = level.previousElementSibling; before; before = before.previousElementSibling) {
          const { y, height } = before.getBoundingClientRect();
          if (height === 0) continue;
          const what = before.getAttribute('role') ?? before.tagName.toLowerCase();
          above.unshift(what + ' at ' + Math.round(y) + ', ' + Math.round(height) + ' px: ' + (before.textContent ?? '').trim().slice(0, 40));
        }
      }
      window.__places.push({ place, at: Math.round(performance.now()), above });
    }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    return true;
  })()`;
}

// A re-render between finding the control and clicking it has the driver find it again.
const press = (page, css, text) => clickFound(page, findExpression(css, text), `${css} "${text}"`);

const pressButton = (page, text) => press(page, 'button:not([role=tab])', text);
const pressTab = (page, text) => press(page, '[role=tab]', text);

/** Types into a text box found by its label, through the setter React listens to. */
async function fill(page, label, value) {
  const css = `textarea[aria-label=${JSON.stringify(label)}]`;
  await page.waitForSelector(css, { timeoutMs: WAIT_MS });
  await page.setValue(css, value);
}

function textOf(page, expression, what) {
  return retryUntil(async () => (await page.eval(expression)) || undefined, WAIT_MS, what);
}

async function chooseLanguage(page, language, t) {
  // The onboarding tour would cover the main view: it is marked as seen, as after a first run.
  for (const change of [{ ui_language: language }, { onboarding_completed: 'true' }]) await backendRequest(page, 'PUT', '/settings', change);
  // The old page is marked, so the wait below sees only the reloaded one.
  await page.eval("(document.documentElement.setAttribute('data-before-reload', ''), setTimeout(() => location.reload(), 0), true)");
  const reloaded = `!document.documentElement.hasAttribute('data-before-reload') && !!(${findExpression('[role=tab]', t.tabs.deanonymize)})`;
  await retryUntil(async () => ((await page.eval(reloaded)) ? true : undefined), WAIT_MS, `tabs in ${language}`);
}

for (const language of ['en', 'de']) {
  test(`the round trip in the real window (${language})`, async () => {
    const t = await texts(language);
    const shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN });
    try {
      const { page } = shell;
      await page.waitForSelector('header', { timeoutMs: WAIT_MS });
      await chooseLanguage(page, language, t);

      await fill(page, t.upload.pasteHint, LETTERS[language]);
      await pressButton(page, t.upload.loadText);
      await page.eval(recordPlaces(findExpression('button:not([role=tab])', t.anonymize.anonymize)));
      await pressButton(page, t.detection.detectPii);
      await pressButton(page, t.anonymize.anonymize);
      const anonymized = await textOf(
        page,
        "[...document.querySelectorAll('pre')].map((pre) => pre.innerText).find((text) => text.includes('[PERSON_1]')) ?? ''",
        'the anonymised text',
      );
      for (const original of ORIGINALS) assert.ok(!anonymized.includes(original), `${original} left in: ${anonymized}`);
      // A button that moves once shown (the stored list coming in) can take a click aimed at it elsewhere.
      const places = await page.eval('window.__places');
      assert.equal(places.length, 1, `the Anonymize button moved: ${JSON.stringify(places, null, 1)}`);
      const placeholders = [...new Set(anonymized.match(PLACEHOLDER))];
      assert.equal(placeholders.length, ORIGINALS.length, anonymized);

      // The "model" answers with the placeholders in reverse order and words of its own.
      const reply = `OK!\n${placeholders.toReversed().map((p) => `- ${p}: done`).join('\n')}`;
      await pressTab(page, t.tabs.deanonymize);
      await fill(page, t.deanonymize.tabPaste, reply);
      await pressButton(page, t.deanonymize.title);
      const restoredBox = `section[aria-label=${JSON.stringify(t.deanonymize.restoredLabel)}] div`;
      const restored = await textOf(
        page,
        `document.querySelector(${JSON.stringify(restoredBox)})?.innerText ?? ''`,
        'the restored text',
      );
      for (const original of ORIGINALS) assert.ok(restored.includes(original), `${original} missing in: ${restored}`);
      assert.doesNotMatch(restored, PLACEHOLDER);
      await page.screenshot(artifactPath(`shell-round-trip-${language}.png`));
    } finally {
      await shell.close();
    }
  });
}
