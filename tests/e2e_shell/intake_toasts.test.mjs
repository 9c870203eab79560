// Toasts over the intake in the real shell window: the key-backup hint (15 s, shown only in the
// shell) with two refused files stacked under it covers none of the page's controls, beside the
// project's document list, at the window's first size and at the narrowest, in English and German.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { artifactPath, backendRequest, launchShell, retryUntil, WAIT_MS } from '../../e2e/support/shell-driver.mjs';

const locales = {
  en: JSON.parse(await readFile(new URL('../../frontend/src/i18n/locales/en.json', import.meta.url), 'utf8')),
  de: JSON.parse(await readFile(new URL('../../frontend/src/i18n/locales/de.json', import.meta.url), 'utf8')),
};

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

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test('the key-backup hint and refused files stacked beside the intake cover no control', async () => {
  const shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN });
  const { page } = shell;
  try {
    await page.waitForSelector('[role=tab]', { timeoutMs: WAIT_MS });
    await backendRequest(page, 'PUT', '/settings', { onboarding_completed: 'true' });
    await backendRequest(page, 'POST', '/documents/paste', { text: 'Anna Schmidt', project_id: 'default', filename: 'brief.txt' });
    const [window] = (await promisify(execFile)('xdotool', ['search', '--onlyvisible', '--pid', String(shell.process.pid)])).stdout
      .split('\n')
      .filter((id) => id !== '');

    for (const [language, size] of [['en', null], ['en', [1024, 768]], ['de', [1024, 768]]]) {
      const t = locales[language];
      await backendRequest(page, 'PUT', '/settings', { ui_language: language });
      if (size) await promisify(execFile)('xdotool', ['windowsize', '--sync', window, String(size[0]), String(size[1])]);
      // A new page shows the hint again while the key is not backed up.
      await page.eval("(document.documentElement.setAttribute('data-before-reload', ''), setTimeout(() => location.reload(), 0), true)");
      const hint = t.keyBackup.nudge;
      await retryUntil(
        async () =>
          (await page.eval(`!document.documentElement.hasAttribute('data-before-reload') &&
            document.body.innerText.includes(${JSON.stringify(hint)}) && document.body.innerText.includes('brief.txt')`))
            ? true
            : undefined,
        WAIT_MS,
        `the key-backup hint in ${language}`,
      );
      for (const name of ['setup.exe', 'disk.bin']) {
        // Dropped from the page's side: the drop zone refuses the file with a toast of its own.
        await page.eval(`(() => {
          const transfer = new DataTransfer();
          transfer.items.add(new File(['x'], ${JSON.stringify(name)}, { type: 'application/x-msdownload' }));
          document.querySelector('textarea').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
          return true;
        })()`);
        await retryUntil(async () => ((await page.eval(`document.body.innerText.includes(${JSON.stringify(name)})`)) ? true : undefined), WAIT_MS, `the toast refusing ${name}`);
      }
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
