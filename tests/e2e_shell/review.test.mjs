// Reviewing detections in the real shell window with the stand-in backend: a real click confirms
// a highlight through its popover, the sensitivity slider hides a weak finding, and find paints
// its matches in the web view; a highlight of a run still streaming offers no decision yet. Controls
// are found by their text or label, as a person finds them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { artifactPath, backendRequest, clickFound, launchShell, retryUntil, WAIT_MS } from '../../e2e/support/shell-driver.mjs';

const TEXT = 'Anna Schmidt schrieb aus Berlin.\nKlaus war auch da. Das Projekt Falke läuft im Falkenhorst.';

/** Tags the first element that matches and passes the check, so a real mouse click can reach it. */
function tag(css, check) {
  return `(() => {
    for (const old of document.querySelectorAll('[data-review-target]')) old.removeAttribute('data-review-target');
    const found = [...document.querySelectorAll(${JSON.stringify(css)})].find((element) => element.offsetParent !== null && (${check})(element));
    if (!found) return false;
    found.setAttribute('data-review-target', '');
    return true;
  })()`;
}

/** A real click on the first shown element that matches and passes the check, once it is enabled. */
async function click(page, css, check = '() => true', what = css) {
  await clickFound(page, `[...document.querySelectorAll(${JSON.stringify(css)})].find((element) => element.offsetParent !== null && (${check})(element))`, what);
}

const withText = (text) => `(element) => (element.textContent ?? '').trim() === ${JSON.stringify(text)}`;

/** Selects the first occurrence of the text within one text node of the review, as a mouse would. */
const selectInText = (wanted) => `(() => {
  const walker = document.createTreeWalker(document.querySelector('[data-paragraph-index]').parentElement.parentElement, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const at = node.textContent.indexOf(${JSON.stringify(wanted)});
    if (at < 0) continue;
    const range = document.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + ${wanted.length});
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    node.parentElement.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    return true;
  }
  return false;
})()`;

/** The "Mark as PII" card's button: its state, and the hint beside it while it waits. */
const markCard = `(() => {
  const card = [...document.querySelectorAll('[role=dialog]')].find((d) => d.getAttribute('aria-label') === 'Mark as PII');
  const button = card && [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Mark as PII');
  if (!button) return '';
  return (button.disabled ? 'disabled' : 'enabled') + (card.textContent.includes('You can decide once the results are saved.') ? ' with hint' : '');
})()`;
const until = (page, expression, what) => retryUntil(async () => (await page.eval(expression)) || undefined, WAIT_MS, what);

async function settle(page) {
  // English, and the onboarding tour marked as seen, as after a first run.
  for (const change of [{ ui_language: 'en' }, { onboarding_completed: 'true' }]) await backendRequest(page, 'PUT', '/settings', change);
  await page.eval("(document.documentElement.setAttribute('data-before-reload', ''), setTimeout(() => location.reload(), 0), true)");
  await retryUntil(
    async () => ((await page.eval(`!document.documentElement.hasAttribute('data-before-reload') && ${tag('[role=tab]', withText('Anonymize'))}`)) ? true : undefined),
    WAIT_MS,
    'the reloaded main view',
  );
}

/**
 * From now on, in the page: the frame (counted by its animation-frame callbacks) in which the mark
 * first showed as confirmed and the one in which the "Detection confirmed" toast first stood.
 */
const watchConfirmFrames = (name) => `(() => {
  const seen = {};
  let frame = 0;
  const count = () => {
    frame += 1;
    requestAnimationFrame(count);
  };
  requestAnimationFrame(count);
  const shows = {
    status: () => [...document.querySelectorAll('mark[data-pii-status="confirmed"]')].some((m) => m.textContent === ${JSON.stringify(name)}),
    toast: () => [...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.textContent.includes('Detection confirmed')),
  };
  new MutationObserver(() => {
    for (const [what, shown] of Object.entries(shows)) if (seen[what] === undefined && shown()) seen[what] = frame;
  }).observe(document.body, { subtree: true, childList: true, attributes: true });
  window.__confirmFrames = seen;
  return true;
})()`;

const markStatus = (name) =>
  `[...document.querySelectorAll('mark.quelda-highlight')].find((m) => m.textContent === ${JSON.stringify(name)})?.getAttribute('data-pii-status') ?? ''`;
const markClasses = (name) =>
  `[...document.querySelectorAll('mark.quelda-highlight')].find((m) => m.textContent === ${JSON.stringify(name)})?.className ?? ''`;

/** Runs the steps in the main view of a shell started for them, in English and past the tour. */
async function inShell(steps) {
  const shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN });
  try {
    const { page } = shell;
    await page.waitForSelector('[role=tab]', { timeoutMs: WAIT_MS });
    await settle(page);
    await steps(page);
  } finally {
    await shell.close();
  }
}

/** Loads the text and runs detection until the stored list is in. */
async function reviewText(page) {
  await page.setValue('textarea', TEXT);
  await click(page, 'button', withText('Load Text'));
  await click(page, 'button', withText('Detect PII'));
  await until(page, markStatus('Klaus'), 'the highlights');
  // A decision waits for the stored list: the marks of a running stream are provisional, and
  // the stored list re-creates them (and closes a popover open on one).
  await until(
    page,
    `${tag('button', withText('Re-detect'))} && !document.querySelector('mark[data-detection-id^="local-"]')`,
    'the completed run',
  );
}

test('reviewing in the real window', () =>
  inShell(async (page) => {
    await reviewText(page);

    await click(page, 'mark.quelda-highlight', withText('Anna Schmidt'));
    await page.eval(watchConfirmFrames('Anna Schmidt'));
    await click(page, '[role=dialog] button', withText('Confirm'));
    await until(page, `${markStatus('Anna Schmidt')} === 'confirmed'`, 'the confirmed highlight');
    // The toast keeps out of the frame that paints the new status: mounting it there held that frame.
    const frames = await until(page, "window.__confirmFrames.toast !== undefined && JSON.stringify(window.__confirmFrames)", 'the toast');
    const { status, toast } = JSON.parse(frames);
    assert.ok(toast > status, `the toast came in frame ${toast}, the confirmed status in frame ${status}`);

    // Three steps of 0.05 from 0.5: Klaus, found at 60 %, falls under the threshold.
    for (const percent of [55, 60, 65]) {
      await page.eval("(document.querySelector('[role=slider]').dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true })), true)");
      await until(page, `document.querySelector('[role=toolbar]').textContent.includes('(${percent}%)')`, `the threshold at ${percent} %`);
    }
    await until(page, `${markClasses('Klaus')}.includes('hidden-by-threshold')`, 'Klaus hidden by the threshold');
    assert.ok(!(await page.eval(markClasses('Anna Schmidt'))).includes('hidden-by'));

    await page.eval("(window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, bubbles: true, cancelable: true })), true)");
    await page.waitForSelector('input[aria-label="Find in document"]', { timeoutMs: WAIT_MS });
    await page.setValue('input[aria-label="Find in document"]', 'falke');
    await until(page, "document.querySelector('[role=search] [role=status]')?.textContent === '1 / 2'", 'the match count');
    // Painted as custom highlights where the web view has them, else as the page's selection.
    const painted = await until(
      page,
      `(() => {
        if (typeof CSS !== 'undefined' && CSS.highlights) {
          const current = CSS.highlights.get('quelda-search-current')?.size ?? 0;
          return current === 1 ? 'highlights ' + (CSS.highlights.get('quelda-search')?.size ?? 0) : '';
        }
        return getSelection().toString().toLowerCase() === 'falke' ? 'selection' : '';
      })()`,
      'the painted match',
    );
    assert.match(painted, /^(highlights 1|selection)$/);
    await page.screenshot(artifactPath('review-shell-en.png'));
  }));

test('a highlight of a streaming run offers no decision until the stored list is in', () =>
  inShell(async (page) => {
    // A slow run: its highlights stay provisional for as long as the stream goes on.
    await backendRequest(page, 'POST', '/test/detect-trial', { event_delay_ms: 2000 });
    await page.setValue('textarea', TEXT);
    await click(page, 'button', withText('Load Text'));
    await click(page, 'button', withText('Detect PII'));
    await click(page, 'mark[data-detection-id^="local-"]', '() => true', 'a provisional highlight');
    const waiting = await until(
      page,
      `(() => {
        const card = [...document.querySelectorAll('[role=dialog]')].find((d) => d.textContent.includes('You can decide once the results are saved.'));
        if (!card) return '';
        const buttons = [...card.querySelectorAll('button')].filter((b) => ['Confirm', 'Reject', 'Reclassify'].includes(b.textContent.trim()));
        return buttons.length === 3 && buttons.every((b) => b.disabled) ? 'disabled' : '';
      })()`,
      'the card with its decisions held back',
    );
    assert.equal(waiting, 'disabled');
    await page.screenshot(artifactPath('review-shell-provisional-en.png'));
    // Marking by hand over a highlight not stored yet waits in the same way.
    await page.eval("(document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })), true)");
    await until(page, "![...document.querySelectorAll('[role=dialog]')].some((d) => d.textContent.includes('Reclassify'))", 'the closed card');
    assert.ok(await page.eval(selectInText('Schmidt')));
    assert.equal(await until(page, markCard, 'the mark card'), 'disabled with hint');
    await backendRequest(page, 'POST', '/test/detect-trial', {});
  }));

test('a hand mark inside a highlight of another type adds the span selected', () =>
  inShell(async (page) => {
    await reviewText(page);

    assert.ok(await page.eval(selectInText('Anna')));
    assert.equal(await until(page, markCard, 'the mark card'), 'enabled');
    await click(page, '[role=dialog][aria-label="Mark as PII"] [role=combobox]');
    await click(page, '[role=option]', withText('Location'));
    await click(page, '[role=dialog][aria-label="Mark as PII"] button', withText('Mark as PII'));
    await until(page, "[...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.textContent.includes('Manual detection added'))", 'the added mark');
    const [record] = await backendRequest(page, 'GET', '/projects/default/documents');
    const stored = await backendRequest(page, 'GET', `/documents/${record.id}/detections`);
    const names = stored.filter((d) => d.text.startsWith('Anna')).map((d) => `${d.text}: ${d.pii_type}`);
    assert.deepEqual(names.sort(), ['Anna Schmidt: PERSON', 'Anna: LOCATION']);
    assert.equal(await page.eval(`[...document.querySelectorAll('mark.quelda-highlight')].find((m) => m.textContent === 'Anna Schmidt')?.getAttribute('data-pii-type')`), 'PERSON');
    assert.equal(await page.eval('getSelection().toString()'), '');
  }));
