// What the real-window toast tests share: the translation tables, the main window for xdotool, a
// page that shows the key-backup hint afresh, and two dropped files that the intake refuses, each
// with a toast of its own: a stack of toasts that stays for seconds.
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { promisify } from 'node:util';

import { retryUntil, WAIT_MS } from '../../e2e/support/shell-driver.mjs';

const run = promisify(execFile);

export const locales = {
  en: JSON.parse(await readFile(new URL('../../frontend/src/i18n/locales/en.json', import.meta.url), 'utf8')),
  de: JSON.parse(await readFile(new URL('../../frontend/src/i18n/locales/de.json', import.meta.url), 'utf8')),
};

export const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** The shell's visible main window, as xdotool names it. */
export async function mainWindow(shell) {
  const [window] = (await run('xdotool', ['search', '--onlyvisible', '--pid', String(shell.process.pid)])).stdout
    .split('\n')
    .filter((id) => id !== '');
  return window;
}

/**
 * Sizes the window (when a size is given) and loads the page anew, which shows the key-backup hint
 * again while the key is not backed up; waits for the new page's hint and for `ready`, a page
 * expression.
 */
export async function reloadWithKeyBackupHint(page, { language, window, size, ready }) {
  if (size) await run('xdotool', ['windowsize', '--sync', window, String(size[0]), String(size[1])]);
  await page.eval("(document.documentElement.setAttribute('data-before-reload', ''), setTimeout(() => location.reload(), 0), true)");
  await retryUntil(
    async () =>
      (await page.eval(`!document.documentElement.hasAttribute('data-before-reload') &&
        document.body.innerText.includes(${JSON.stringify(locales[language].keyBackup.nudge)}) && (${ready})`))
        ? true
        : undefined,
    WAIT_MS,
    `the key-backup hint in ${language}`,
  );
}

/** Drops two files on the intake from the page's side; the drop zone refuses each with a toast. */
export async function dropRefusedFiles(page) {
  for (const name of ['setup.exe', 'disk.bin']) {
    await page.eval(`(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['x'], ${JSON.stringify(name)}, { type: 'application/x-msdownload' }));
      document.querySelector('textarea').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      return true;
    })()`);
    await retryUntil(async () => ((await page.eval(`document.body.innerText.includes(${JSON.stringify(name)})`)) ? true : undefined), WAIT_MS, `the toast refusing ${name}`);
  }
}
