// Toasts over the intake in the real shell window: the key-backup hint (15 s, shown only in the
// shell) with two refused files stacked under it covers none of the page's controls, beside the
// project's document list, at the window's first size and at the narrowest, in English and German.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { artifactPath, backendRequest, launchShell, retryUntil, WAIT_MS } from '../../e2e/support/shell-driver.mjs';
import { dropRefusedFiles, mainWindow, overlaps, reloadWithKeyBackupHint } from './toast_stack.mjs';

/** The toasts once they have come to rest, the page's controls outside them, and the window's size. */
const MEASURE = `(() => {
  const box = (element) => {
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { left, top, right, bottom };
  };
  const shown = [...document.querySelectorAll('[data-sonner-toast]')];
  return {
    width: innerWidth,
    resting: shown.every((toast) => toast.getAnimations({ subtree: true }).length === 0),
    texts: shown.map((toast) => toast.textContent),
    toasts: shown.map(box),
    controls: [...document.querySelectorAll('button, textarea, input, select, a[href], [role=tab], [role=button]')]
      .filter((control) => !control.closest('[data-sonner-toaster]'))
      .map((control) => ({ name: control.getAttribute('aria-label') ?? control.textContent, box: box(control) }))
      .filter(({ box: b }) => b.right > b.left && b.bottom > b.top && b.bottom > 0 && b.top < innerHeight),
  };
})()`;

test('the key-backup hint and refused files stacked beside the intake cover no control', async () => {
  const shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN });
  const { page } = shell;
  try {
    await page.waitForSelector('[role=tab]', { timeoutMs: WAIT_MS });
    await backendRequest(page, 'PUT', '/settings', { onboarding_completed: 'true' });
    await backendRequest(page, 'POST', '/documents/paste', { text: 'Anna Schmidt', project_id: 'default', filename: 'brief.txt' });
    const window = await mainWindow(shell);

    for (const [language, size] of [['en', null], ['en', [1024, 768]], ['de', [1024, 768]]]) {
      await backendRequest(page, 'PUT', '/settings', { ui_language: language });
      await reloadWithKeyBackupHint(page, { language, window, size, ready: "document.body.innerText.includes('brief.txt')" });
      await dropRefusedFiles(page);
      const layout = await retryUntil(async () => {
        const measured = await page.eval(MEASURE);
        return measured.resting ? measured : undefined;
      }, WAIT_MS, 'the toasts at rest');
      const what = `${language} at ${layout.width} px: ${JSON.stringify(layout.texts)}`;
      if (size) assert.ok(layout.width <= size[0], what);
      assert.ok(layout.toasts.length >= 2, what);
      const covered = layout.controls.filter(({ box }) => layout.toasts.some((toast) => overlaps(toast, box)));
      assert.deepEqual(covered.map(({ name }) => name), [], what);
      await page.screenshot(artifactPath(`shell-intake-toasts-${language}-${layout.width}.png`));
    }
  } finally {
    await shell.close();
  }
});
