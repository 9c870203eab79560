// A review done by keyboard in the real shell window with the stand-in backend: Tab goes from
// highlight to highlight past one whose type is switched off, Enter opens the highlight's card,
// and the detection is confirmed from there by Tab and Enter. Keys go through WebKit's automation
// into the web view, as typed keys do.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Keys, artifactPath, backendRequest, clickFound, launchShell, retryUntil, WAIT_MS } from '../../e2e/support/shell-driver.mjs';

const TEXT = 'Anna Schmidt schrieb aus Berlin.\nKlaus war auch da.';

/**
 * Tags the first shown element that matches and has exactly this text, so a real click can reach
 * it; in a menu only once the menu has stopped moving, so the click lands where the item stays.
 */
function tag(css, text) {
  return `(() => {
    for (const old of document.querySelectorAll('[data-keyboard-target]')) old.removeAttribute('data-keyboard-target');
    const found = [...document.querySelectorAll(${JSON.stringify(css)})].find((element) => element.offsetParent !== null && (element.textContent ?? '').trim() === ${JSON.stringify(text)});
    if (!found) return false;
    const floating = found.closest('[data-radix-popper-content-wrapper], [data-anchored-card]');
    if (floating && floating.getAnimations({ subtree: true }).length > 0) return false;
    found.setAttribute('data-keyboard-target', '');
    return true;
  })()`;
}

/** A real click on the shown element of that text, once it is enabled and not in a popover still animating in. */
async function click(page, css, text) {
  const find = `[...document.querySelectorAll(${JSON.stringify(css)})].find((element) => {
    if (element.offsetParent === null || (element.textContent ?? '').trim() !== ${JSON.stringify(text)}) return false;
    const floating = element.closest('[data-radix-popper-content-wrapper], [data-anchored-card]');
    return !floating || floating.getAnimations({ subtree: true }).length === 0;
  })`;
  await clickFound(page, find, `${css} "${text}"`);
}

const until = (page, expression, what) => retryUntil(async () => (await page.eval(expression)) || undefined, WAIT_MS, what);
const highlight = (text) => `[...document.querySelectorAll('mark.quelda-highlight')].find((m) => m.textContent === ${JSON.stringify(text)})`;
const focused = "(document.activeElement?.textContent ?? '').trim()";

test('a review by keyboard in the real window', async () => {
  const shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN });
  try {
    const { page } = shell;
    await page.waitForSelector('[role=tab]', { timeoutMs: WAIT_MS });
    for (const change of [{ ui_language: 'en' }, { onboarding_completed: 'true' }]) await backendRequest(page, 'PUT', '/settings', change);
    await page.eval("(document.documentElement.setAttribute('data-before-reload', ''), setTimeout(() => location.reload(), 0), true)");
    await retryUntil(
      async () => ((await page.eval(`!document.documentElement.hasAttribute('data-before-reload') && ${tag('button', 'Load Text')}`)) ? true : undefined),
      WAIT_MS,
      'the reloaded main view',
    );
    await page.setValue('textarea', TEXT);
    await click(page, 'button', 'Load Text');
    await click(page, 'button', 'Detect PII');
    // Decisions wait for the stored list: the marks of a running stream are provisional.
    await until(page, `${tag('button', 'Re-detect')} && !document.querySelector('mark[data-detection-id^="local-"]') && ${highlight('Klaus')} !== undefined`, 'the completed run');

    await click(page, 'button', 'Types');
    await click(page, '[role=menuitemcheckbox]', 'Location');
    await page.press(Keys.Escape);
    await until(page, `${highlight('Berlin')}?.classList.contains('hidden-by-type')`, 'Berlin hidden by its type');
    // The closed menu gives the focus back to its button; only then is a focus set elsewhere kept.
    await until(page, "!document.querySelector('[role=menu]') && document.activeElement?.getAttribute('aria-haspopup') === 'menu'", 'the menu closed');

    await page.eval(`(${highlight('Anna Schmidt')}.focus(), true)`);
    await until(page, `${focused} === 'Anna Schmidt'`, 'the focus on the first highlight');
    await page.press(Keys.Tab);
    await until(page, `${focused} === 'Klaus'`, 'the focus on the next shown highlight');
    await page.press([Keys.Shift, Keys.Tab]);
    await until(page, `${focused} === 'Anna Schmidt'`, 'the focus back on the first highlight');
    await page.press(Keys.Tab);
    await until(page, `${focused} === 'Klaus'`, 'the focus on Klaus again');

    await page.press(Keys.Enter);
    const card = "[...document.querySelectorAll('[role=dialog]')].find((d) => d.textContent.includes('Reclassify'))";
    await until(page, `${card}?.textContent.includes('Klaus')`, "Klaus's card");
    // Through the card's controls to Confirm, by Tab alone.
    await retryUntil(
      async () => {
        if ((await page.eval(`${card}?.contains(document.activeElement) && ${focused} === 'Confirm'`)) === true) return true;
        await page.press(Keys.Tab);
        return undefined;
      },
      WAIT_MS,
      'the focus on Confirm',
    );
    await page.press(Keys.Enter);
    await until(page, `${highlight('Klaus')}?.getAttribute('data-pii-status') === 'confirmed'`, 'Klaus confirmed');
    assert.equal(await page.eval(`${highlight('Berlin')}.getAttribute('data-pii-status')`), 'pending');
    await page.screenshot(artifactPath('review-keyboard-shell-en.png'));
  } finally {
    await shell.close();
  }
});
