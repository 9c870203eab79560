// Long content in the real shell window with the stand-in backend: a reply of thousands of lines
// restores to its far end, the rule list at its limit of 500 rules reaches and switches its last
// rule, find in a long document before detection paints what can be seen and reaches its last
// match, and a document on one line is reviewed block by block. All draw only what is near their
// view, so the far end is reached by scrolling.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { backendRequest, clickFound, launchShell, retryUntil, WAIT_MS } from '../../e2e/support/shell-driver.mjs';

const LETTER = 'Dear Anna Schmidt, please write to anna.schmidt@example.com.';

let shell;
let page;

const backend = (method, path, body) => backendRequest(page, method, path, body);

/** A detection run to its end, read as the event stream it is. */
async function detect(documentId) {
  const port = await page.eval("window.__QUELDA__.invoke('get_backend_port')");
  const token = await page.eval("window.__QUELDA__.invoke('get_api_token')");
  const response = await fetch(`http://127.0.0.1:${port}/api/documents/${documentId}/detect`, { method: 'POST', headers: { 'X-Quelda-Token': token } });
  assert.equal(response.status, 200);
  await response.text();
}

async function reload() {
  await page.eval("(document.documentElement.setAttribute('data-before-reload', ''), setTimeout(() => location.reload(), 0), true)");
  const reloaded = "!document.documentElement.hasAttribute('data-before-reload') && document.querySelectorAll('[role=tab]').length === 3";
  await retryUntil(async () => ((await page.eval(reloaded)) ? true : undefined), WAIT_MS, 'the reloaded main view');
}

/** Marks the visible element of the kind with exactly this text or label and clicks it, looking again if it went stale. */
async function press(selector, text) {
  const wanted = JSON.stringify(text);
  await clickFound(
    page,
    `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) =>
      e.getClientRects().length > 0 && !e.disabled && (e.textContent.trim() === ${wanted} || e.getAttribute('aria-label') === ${wanted}))`,
    `${selector} "${text}"`,
    { timeoutMs: WAIT_MS },
  );
}

/** Scrolls the box that holds `inside` a screenful on, until `check` (an expression) holds. */
function scrollUntil(inside, check, what) {
  return retryUntil(
    async () =>
      (await page.eval(`(() => {
        if (${check}) return true;
        const start = document.querySelector(${JSON.stringify(inside)});
        for (let box = start; box; box = box.parentElement) {
          if (box.scrollHeight > box.clientHeight + 1 && getComputedStyle(box).overflowY !== 'visible') {
            box.scrollTop += box.clientHeight;
            break;
          }
        }
        return false;
      })()`)) || undefined,
    WAIT_MS,
    what,
  );
}

before(async () => {
  shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN });
  page = shell.page;
  await page.waitForSelector('[role=tab]');
  await backend('PUT', '/settings', { ui_language: 'en' });
  // The tour and the one-time key-backup hint stay away: these tests are about long texts, and at
  // this window's width the hint would stand over the intake's Load Text.
  await backend('PUT', '/settings', { onboarding_completed: 'true' });
  await backend('PUT', '/settings', { key_backup_done: 'true' });
});

after(async () => {
  await shell?.close();
});

test('a reply of 4,000 lines restores to its far end', async () => {
  const doc = await backend('POST', '/documents/paste', { text: LETTER });
  await detect(doc.id);
  const result = await backend('POST', `/documents/${doc.id}/anonymize`, {});
  const lines = Array.from({ length: 4000 }, (_, i) => `Line ${i}: ${result.anonymized_text}`);
  await reload();
  await press('[role=tab]', 'De-Anonymize');
  await page.waitForSelector('textarea[aria-label="Paste text"]', { timeoutMs: WAIT_MS });
  await page.setValue('textarea[aria-label="Paste text"]', lines.join('\n'));
  await press('button:not([role=tab])', 'De-Anonymize');
  const restored = 'section[aria-label="Restored (original data)"] [data-index]';
  await page.waitForSelector(restored, { timeoutMs: WAIT_MS });
  const farEnd = `Line 3999: ${LETTER}`;
  await scrollUntil(restored, `document.querySelector('section[aria-label="Restored (original data)"]').innerText.includes(${JSON.stringify(farEnd)})`, 'the last restored line');
  const shown = await page.eval(`document.querySelector('section[aria-label="Restored (original data)"]').innerText`);
  assert.doesNotMatch(shown, /\[[A-Z_]+_\d+\]/);
});

/**
 * Where the plain view's find highlights stand: the current match's first 13 characters, whether
 * it lies inside the scrolling text's box, how many other matches are painted and the farthest of
 * them from that box (in box heights).
 */
const paintedMatches = `(() => {
  const current = [...(CSS.highlights.get('quelda-search-idle-current') ?? [])][0];
  const others = [...(CSS.highlights.get('quelda-search-idle') ?? [])];
  const scroller = document.querySelector('[data-text-block]').closest('.overflow-y-auto').getBoundingClientRect();
  const box = current?.getBoundingClientRect();
  const distance = (range) => {
    const rect = range.getBoundingClientRect();
    return Math.max(0, scroller.top - rect.bottom, rect.top - scroller.bottom) / scroller.height;
  };
  return JSON.stringify({
    from: current ? current.startContainer.textContent.slice(current.startOffset, current.startOffset + 13) : '',
    inView: !!box && box.top >= scroller.top && box.bottom <= scroller.bottom,
    others: others.length,
    farthest: Math.max(0, ...others.map(distance)),
    // Where the match and the view stood, for a failure to say.
    box: box ? [Math.round(box.top), Math.round(box.bottom)] : null,
    view: [Math.round(scroller.top), Math.round(scroller.bottom)],
  });
})()`;

test('find in a long document before detection paints what can be seen and reaches its last match', async () => {
  const count = 3000;
  const text = Array.from({ length: count }, (_, i) => `Vorgang ${String(i).padStart(5, '0')} betrifft Anna Schmidt, Kontakt post${i}@beispiel.org; bitte heute ablegen.`);
  await reload();
  await press('[role=tab]', 'Anonymize');
  await page.waitForSelector('textarea[aria-label="Paste or type text here..."]', { timeoutMs: WAIT_MS });
  await page.setValue('textarea[aria-label="Paste or type text here..."]', text.join('\n'));
  await press('button', 'Load Text');
  await page.waitForSelector('[data-text-block]', { timeoutMs: WAIT_MS });
  await page.eval("(window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, bubbles: true, cancelable: true })), true)");
  await page.waitForSelector('input[aria-label="Find in document"]', { timeoutMs: WAIT_MS });
  await page.setValue('input[aria-label="Find in document"]', 'vorgang');
  // Waits for the match counted as `shown` to be the painted current one, in view; a failure says
  // what was last seen.
  const matchesAt = async (shown, from) => {
    let seen = '';
    try {
      await retryUntil(
        async () => {
          seen = JSON.stringify({ status: await page.eval("document.querySelector('[role=search] [role=status]')?.textContent"), ...JSON.parse(await page.eval(paintedMatches)) });
          const { status, from: at, inView } = JSON.parse(seen);
          return status === shown && at === from && inView ? true : undefined;
        },
        WAIT_MS,
        `the match ${shown} painted in view`,
      );
    } catch (error) {
      throw new Error(`${error.message}; last seen ${seen}`);
    }
    return JSON.parse(seen);
  };

  const atTop = await matchesAt(`1 / ${count}`, 'Vorgang 00000');
  assert.ok(atTop.others > 0 && atTop.others < count - 1, `${atTop.others} other matches painted at the top`);
  await page.eval(
    "(document.querySelector('input[aria-label=\"Find in document\"]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', shiftKey: true, bubbles: true, cancelable: true })), true)",
  );
  const atEnd = await matchesAt(`${count} / ${count}`, `Vorgang 0${count - 1}`);
  assert.ok(atEnd.others > 0 && atEnd.others < count - 1, `${atEnd.others} other matches painted at the end`);
  // What is painted is what can be seen: no match far from the view.
  assert.ok(atEnd.farthest < 3, `a match painted ${atEnd.farthest} view heights away`);
});

test('at the limit of 500 rules, the last rule is reached and switched off', async () => {
  for (const rule of (await backend('GET', '/rules')).rules) await backend('DELETE', `/rules/${rule.id}`);
  const terms = Array.from({ length: 500 }, (_, i) => `Regel${String(i).padStart(3, '0')}`);
  for (const term of terms) {
    await backend('POST', '/rules', { term, kind: 'never_flag', pii_type: null, case_sensitive: false, whole_word: true, rule_type: 'term', label: null });
  }
  await press('[role=tab]', 'Settings');
  await press('nav button', 'Detection');
  const rows = "[...document.querySelectorAll('li')]";
  await page.waitForSelector('[role=switch][aria-label="Rule enabled"]', { timeoutMs: WAIT_MS });
  const lastRow = `${rows}.find((li) => li.textContent.includes(${JSON.stringify(terms[499])}))`;
  await scrollUntil('[role=switch][aria-label="Rule enabled"]', `!!${lastRow}`, 'the last rule');
  await clickFound(page, `${lastRow}?.querySelector('[role=switch]')`, 'the last rule\'s switch', { timeoutMs: WAIT_MS });
  await retryUntil(
    async () => ((await page.eval(`${lastRow}?.querySelector('[role=switch]')?.getAttribute('aria-checked') ?? ''`)) === 'false' ? true : undefined),
    WAIT_MS,
    'the last rule switched off',
  );
  // The switch turns at once; the backend has the change only once the page's request reached it,
  // which waits behind the setup requests before it.
  const storedOff = await retryUntil(
    async () => {
      const off = (await backend('GET', '/rules')).rules.filter((rule) => !rule.enabled).map((rule) => rule.term);
      return off.length > 0 ? off : undefined;
    },
    WAIT_MS,
    'a rule stored as switched off',
  );
  assert.deepEqual(storedOff, [terms[499]]);
});

test('a document on one line is reviewed block by block, and a name across a cut is one detection', async () => {
  // Records without a line break; the only blanks are inside the names, so every cut splits one.
  const text = Array.from({ length: 3000 }, (_, i) => `Vorgang/${String(i).padStart(5, '0')}/betrifft/Greta Wolf;Kontakt:post${i}@beispiel.org;`).join('');
  await reload();
  await press('[role=tab]', 'Anonymize');
  await page.waitForSelector('textarea[aria-label="Paste or type text here..."]', { timeoutMs: WAIT_MS });
  await page.setValue('textarea[aria-label="Paste or type text here..."]', text);
  await press('button', 'Load Text');
  await press('button', 'Detect PII');
  await retryUntil(
    async () => (await page.eval("!!document.querySelector('mark.quelda-highlight') && !document.querySelector('mark[data-detection-id^=\"local-\"]') && [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Re-detect')")) || undefined,
    WAIT_MS,
    'the completed run',
  );
  const drawn = Number(await page.eval("[...document.querySelectorAll('[data-text-block]')].reduce((sum, block) => sum + block.textContent.length, 0)"));
  assert.ok(drawn < text.length / 4, `${drawn} of ${text.length} characters in the page`);

  // The end of the first block in the middle of the view: the block after it is drawn too.
  await page.eval(`(() => {
    const block = document.querySelector('[data-text-block]');
    const scroller = block.closest('.overflow-y-auto');
    scroller.scrollTop += block.getBoundingClientRect().bottom - scroller.getBoundingClientRect().top - scroller.clientHeight / 2;
    return true;
  })()`);
  const split = await retryUntil(
    async () =>
      (await page.eval(`(() => {
        const paragraphsOf = new Map();
        for (const mark of document.querySelectorAll('mark[data-detection-id]')) {
          const id = mark.dataset.detectionId;
          if (!paragraphsOf.has(id)) paragraphsOf.set(id, new Set());
          paragraphsOf.get(id).add(mark.closest('[data-paragraph-index]').dataset.paragraphIndex);
        }
        return [...paragraphsOf].find(([, paragraphs]) => paragraphs.size === 2)?.[0] ?? '';
      })()`)) || undefined,
    WAIT_MS,
    'a name drawn across a cut',
  );
  const parts = `[...document.querySelectorAll('mark[data-detection-id="${split}"]')]`;
  assert.equal(await page.eval(`${parts}.map((mark) => mark.textContent).join('|')`), 'Greta |Wolf');
  await clickFound(page, `${parts}[1]`, 'the second part of the name', { timeoutMs: WAIT_MS });
  await press('[role=dialog] button', 'Confirm');
  await retryUntil(
    async () => ((await page.eval(`${parts}.map((mark) => mark.getAttribute('data-pii-status')).join('|')`)) === 'confirmed|confirmed' ? true : undefined),
    WAIT_MS,
    'both parts confirmed',
  );
});
