// A long text in the real window, where each view draws only the lines near its view: select-all
// and copy put the whole text on the desktop's clipboard, a selection scrolled far keeps its start,
// find paints only what it counts after the run completes, and one mark's card is open at a time.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { backendRequest, clickFound, Keys, launchShell, retryUntil, WAIT_MS } from '../../e2e/support/shell-driver.mjs';

const LINES = 3000;
const NAMES = ['Anna Schmidt', 'Klaus Weber', 'Greta Wolf'];
// An emoji of two code units and a decomposed umlaut on every line.
const TEXT = Array.from(
  { length: LINES },
  (_, i) => `Vorgang ${String(i).padStart(5, '0')} betrifft ${NAMES[i % NAMES.length]} 📎 in Mu\u0308nchen, post${i}@beispiel.org.`,
).join('\n');

const until = (page, expression, what) => retryUntil(async () => (await page.eval(expression)) || undefined, WAIT_MS, what);
const click = (page, find, what) => clickFound(page, find, what);
const button = (text) => `[...document.querySelectorAll('button')].find((b) => b.offsetParent !== null && b.textContent.trim() === ${JSON.stringify(text)})`;
const markOf = (text) => `[...document.querySelectorAll('mark.quelda-highlight')].find((m) => m.textContent === ${JSON.stringify(text)})`;
const cards = "document.querySelectorAll('[data-anchored-card]').length";

async function settle(page) {
  for (const change of [{ ui_language: 'en' }, { onboarding_completed: 'true' }]) await backendRequest(page, 'PUT', '/settings', change);
  await page.eval("(document.documentElement.setAttribute('data-before-reload', ''), setTimeout(() => location.reload(), 0), true)");
  await until(page, `!document.documentElement.hasAttribute('data-before-reload') && !!${button('Load Text')}`, 'the reloaded main view');
}

/** What Ctrl+A then Ctrl+C, pressed after a click on `find` (a line of the view), put on the clipboard. */
async function selectAllAndCopy(page, find, what) {
  await page.eval("window.__QUELDA__.invoke('plugin:clipboard-manager|write_text', { text: '(nothing copied)' }).then(() => true)");
  await click(page, find, what);
  await page.press([Keys.Control, 'a']);
  await page.press([Keys.Control, 'c']);
  return retryUntil(
    async () => {
      const copied = await page.eval("window.__QUELDA__.invoke('plugin:clipboard-manager|read_text')");
      return copied === '(nothing copied)' ? undefined : copied;
    },
    WAIT_MS,
    `the copy of ${what}`,
  );
}

/** Whether every painted find range lies on text in the page and reads as the query; '' while so. */
const strayPaint = (query) => `(() => {
  const texts = ['quelda-search', 'quelda-search-current'].flatMap((name) =>
    [...(CSS.highlights.get(name) ?? [])].map((r) => (r.startContainer.isConnected && r.endContainer.isConnected ? r.toString() : '(gone)')));
  return texts.length > 0 && texts.every((t) => t === ${JSON.stringify(query)});
})()`;

test('a long text in the real window selects, copies, finds and opens cards as text does', async () => {
  const shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN });
  try {
    const { page } = shell;
    await page.waitForSelector('[role=tab]', { timeoutMs: WAIT_MS });
    await settle(page);
    await page.setValue('textarea', TEXT);
    await click(page, button('Load Text'), 'Load Text');
    await page.waitForSelector('[data-text-block]', { timeoutMs: WAIT_MS });
    assert.ok((await page.eval("document.querySelectorAll('[data-text-block]').length")) < LINES / 16);
    assert.equal(await selectAllAndCopy(page, "document.querySelector('[data-text-block]')", 'the plain text'), TEXT);

    // Find stays open through the run: what it paints afterwards is on the review's text.
    await page.eval("(window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, bubbles: true, cancelable: true })), true)");
    await page.waitForSelector('input[aria-label="Find in document"]', { timeoutMs: WAIT_MS });
    await page.setValue('input[aria-label="Find in document"]', 'Greta Wolf');
    await until(page, `document.querySelector('[role=search] [role=status]')?.textContent === '1 / ${LINES / 3}'`, 'the match count');
    await click(page, button('Detect PII'), 'Detect PII');
    await until(page, `!!${button('Re-detect')} && !document.querySelector('mark[data-detection-id^="local-"]')`, 'the completed run');
    await until(page, strayPaint('Greta Wolf'), 'the matches painted on the review');
    await page.press(Keys.Escape);

    assert.equal(await selectAllAndCopy(page, "document.querySelector('[data-paragraph-index=\"1\"] > span')", 'the review'), TEXT);

    // Each mark clicked stands clear of the card open before it; one card at a time.
    for (const line of [1, 18, 2]) {
      // A click brings a mark out of the window into view; one under the header is scrolled to.
      await page.eval(`(${markOf(`post${line}@beispiel.org`)}.scrollIntoView({ block: 'center' }), true)`);
      await click(page, markOf(`post${line}@beispiel.org`), `the mark of line ${line}`);
      await until(page, `${cards} === 1 && document.querySelector('[data-anchored-card]').textContent.includes('post${line}@beispiel.org')`, `the card of line ${line} alone`);
    }
    await page.press(Keys.Escape);
    await until(page, `${cards} === 0`, 'the card closed by Escape');

    // The Mark as PII card over a short selection shows it whole, and its button's label on one line.
    await page.eval(`(() => {
      const text = document.querySelector('[data-paragraph-index="2"] > span').firstChild;
      getSelection().setBaseAndExtent(text, 0, text, 7);
      text.parentElement.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
      return true;
    })()`);
    const row = await until(
      page,
      `(() => {
        const card = document.querySelector('[role=dialog][aria-label="Mark as PII"]');
        if (!card) return '';
        const quote = card.querySelector('.truncate');
        const label = document.createRange();
        label.selectNodeContents([...card.querySelectorAll('button')].find((b) => b.textContent === 'Mark as PII').firstChild);
        return JSON.stringify({ quote: quote.textContent, whole: quote.scrollWidth <= quote.clientWidth, labelLines: new Set([...label.getClientRects()].map((r) => Math.round(r.top))).size });
      })()`,
      'the Mark as PII card over a word',
    );
    assert.deepEqual(JSON.parse(row), { quote: '“Vorgang”', whole: true, labelLines: 1 });
    await page.press(Keys.Escape);
    await until(page, "!document.querySelector('[role=dialog][aria-label=\"Mark as PII\"]')", 'the card closed by Escape');

    // A selection begun in line 2, as a drag begins it, and its other end scrolled far down: it keeps its start.
    await page.eval(`(() => {
      const text = document.querySelector('[data-paragraph-index="2"] > span').firstChild;
      getSelection().setBaseAndExtent(text, 0, text, 7);
      return true;
    })()`);
    await until(
      page,
      `(() => {
        if (document.querySelector('[data-paragraph-index="1770"]')) return true;
        const scroller = document.querySelector('[data-paragraph-index]').closest('.overflow-y-auto');
        const top = scroller.getBoundingClientRect().top;
        const line = [...document.querySelectorAll('[data-paragraph-index]')].find((p) => p.getBoundingClientRect().top >= top);
        scroller.scrollTop += (1765 - Number(line.dataset.paragraphIndex)) * line.getBoundingClientRect().height;
        return false;
      })()`,
      'the far lines drawn',
    );
    const selected = await page.eval(`(() => {
      const far = document.querySelector('[data-paragraph-index="1770"]');
      getSelection().extend(far.firstChild.firstChild ?? far.firstChild, 5);
      far.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
      return getSelection().anchorNode?.isConnected === true;
    })()`);
    assert.ok(selected, 'the selection keeps its start in the page');
    const card = await until(
      page,
      `(() => {
        const card = document.querySelector('[role=dialog][aria-label="Mark as PII"]');
        if (!card) return '';
        const box = card.getBoundingClientRect();
        return JSON.stringify({ text: card.textContent.slice(0, 24), inWindow: box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth });
      })()`,
      'the Mark as PII card',
    );
    assert.deepEqual(JSON.parse(card), { text: '“Vorgang 00002 betrifft ', inWindow: true });
    await page.eval("window.__QUELDA__.invoke('plugin:clipboard-manager|write_text', { text: '(nothing copied)' }).then(() => true)");
    await page.press([Keys.Control, 'c']);
    const copied = await retryUntil(
      async () => {
        const text = await page.eval("window.__QUELDA__.invoke('plugin:clipboard-manager|read_text')");
        return text === '(nothing copied)' ? undefined : text;
      },
      WAIT_MS,
      'the copied selection',
    );
    const from = TEXT.indexOf('Vorgang 00002');
    assert.equal(copied, TEXT.slice(from, TEXT.indexOf('Vorgang 01770') + 5));
  } finally {
    await shell.close();
  }
});
