// Toasts in front of a dialog in the real shell window: the key-backup hint (shown only in the
// shell) with two refused files stacked under it covers none of the processing log's controls (its
// .csv and .pdf buttons stood under the hint), at the window's first size in English and at the
// narrowest in German.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { artifactPath, backendRequest, clickFound, launchShell, retryUntil, WAIT_MS } from '../../e2e/support/shell-driver.mjs';
import { dropRefusedFiles, locales, mainWindow, overlaps, reloadWithKeyBackupHint } from './toast_stack.mjs';

/** The toasts and the open dialog once both have come to rest, with the dialog's controls. */
const MEASURE = `(() => {
  const box = (element) => {
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { left, top, right, bottom };
  };
  const dialog = document.querySelector('[role=dialog]');
  if (!dialog) return null;
  const shown = [...document.querySelectorAll('[data-sonner-toast]')];
  return {
    width: innerWidth,
    resting: [dialog, ...shown].every((element) => element.getAnimations({ subtree: true }).length === 0),
    texts: shown.map((toast) => toast.textContent),
    dialog: box(dialog),
    toasts: shown.map(box),
    controls: [...dialog.querySelectorAll('button, input, [role=combobox]')]
      .filter((control) => !control.closest('[aria-hidden=true]'))
      .map((control) => {
        const b = box(control);
        const hit = document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        return { name: control.getAttribute('aria-label') || control.textContent || control.localName, box: b, reached: !!hit && control.contains(hit) || !!hit?.contains(control) };
      })
      .filter(({ box: b }) => b.right > b.left && b.bottom > b.top),
  };
})()`;

const byText = (selector, text) => `[...document.querySelectorAll(${JSON.stringify(selector)})].find((element) => element.textContent.trim() === ${JSON.stringify(text)})`;

test('the key-backup hint and refused files stacked in front of the processing log cover none of its controls', async () => {
  const shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN });
  const { page } = shell;
  try {
    await page.waitForSelector('[role=tab]', { timeoutMs: WAIT_MS });
    await backendRequest(page, 'PUT', '/settings', { onboarding_completed: 'true' });
    const window = await mainWindow(shell);

    for (const [language, size] of [['en', null], ['de', [1024, 768]]]) {
      const t = locales[language];
      await backendRequest(page, 'PUT', '/settings', { ui_language: language });
      await reloadWithKeyBackupHint(page, { language, window, size, ready: "!!document.querySelector('textarea')" });
      // The toasts' timers stand still while the page counts as hidden, so the stack stays for as
      // long as the dialog takes to open on a busy machine.
      await page.eval(`(Object.defineProperty(document, 'hidden', { get: () => true, configurable: true }),
        document.dispatchEvent(new Event('visibilitychange')), true)`);
      await dropRefusedFiles(page);

      await clickFound(page, byText('[role=tab]', t.tabs.settings), 'the Settings tab');
      await clickFound(page, byText('button', t.settings.groupPrivacy), 'the Data & Privacy group');
      await clickFound(page, byText('button', t.processingLog.open), 'View log');
      const layout = await retryUntil(async () => {
        const measured = await page.eval(MEASURE);
        return measured?.resting && measured.toasts.length === 3 && measured.controls.some(({ name }) => name.includes('.pdf')) ? measured : undefined;
      }, WAIT_MS, 'the processing log and the toasts at rest');
      const what = `${language} at ${layout.width} px: ${JSON.stringify(layout.texts)}`;
      if (size) assert.ok(layout.width <= size[0], what);
      const covered = layout.controls.filter(({ box }) => layout.toasts.some((toast) => overlaps(toast, box)));
      assert.deepEqual(covered.map(({ name }) => name), [], what);
      assert.deepEqual(layout.controls.filter(({ reached }) => !reached).map(({ name }) => name), [], what);
      assert.ok(layout.dialog.left >= 0 && layout.dialog.right <= layout.width, what);
      await page.screenshot(artifactPath(`shell-dialog-toasts-${language}-${layout.width}.png`));
    }
  } finally {
    await shell.close();
  }
});
