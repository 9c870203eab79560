// Bringing documents in and detecting in the real shell window with the stand-in backend: a file
// through the open dialog (answered by the test build), a file dragged from another window and
// dropped on the shell through the X server, and a detection run that streams to completion.
// The shell gets an X server of its own, so that no window of another test lies under the drag.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { artifactPath, backendRequest, clickFound, launchShell, retryUntil, WAIT_MS } from '../../e2e/support/shell-driver.mjs';

const t = JSON.parse(await readFile(new URL('../../frontend/src/i18n/locales/en.json', import.meta.url), 'utf8'));

const OPENED = 'Dear Anna Schmidt,\nplease call Thomas Müller on +49 30 12345678.\nKind regards\nMax Mustermann';
const DROPPED = 'Contact: emily.johnson@example.com\nIBAN DE89 3704 0044 0532 0130 00';

/** An Xvfb of the test's own; resolves once it accepts connections. */
async function privateDisplay() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let written = '';
  const number = await new Promise((resolve, reject) => {
    server.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
    server.stdio[3].on('data', (chunk) => {
      written += chunk;
      if (written.includes('\n')) resolve(written.trim());
    });
  });
  return {
    name: `:${number}`,
    async close() {
      if (server.exitCode !== null) return;
      server.kill('SIGTERM');
      await once(server, 'exit');
    },
  };
}

async function xdotool(display, ...args) {
  const { stdout } = await promisify(execFile)('xdotool', args, { env: { ...process.env, DISPLAY: display } });
  return stdout;
}

/** The visible top-level windows of a process on the display. */
async function windowsOf(display, pid) {
  const listed = await xdotool(display, 'search', '--onlyvisible', '--pid', String(pid)).catch(() => '');
  return new Set(listed.split('\n').filter((id) => id !== ''));
}

/** Marks the one visible, enabled element of the kind with exactly this text, so a real click can reach it. */
function markExpression(css, text) {
  return `(() => {
    for (const old of document.querySelectorAll('[data-intake-target]')) old.removeAttribute('data-intake-target');
    const found = [...document.querySelectorAll(${JSON.stringify(css)})].find((element) =>
      element.offsetParent !== null && !element.disabled && (element.textContent ?? '').trim() === ${JSON.stringify(text)});
    if (!found) return false;
    found.setAttribute('data-intake-target', '');
    return true;
  })()`;
}

/** A real click on the one visible button with exactly this text, once it is enabled; looked for again when a re-render takes it away. */
async function press(page, text) {
  await clickFound(
    page,
    `[...document.querySelectorAll('button')].find((element) => element.offsetParent !== null && (element.textContent ?? '').trim() === ${JSON.stringify(text)})`,
    `the button "${text}"`,
  );
}

const until = (page, expression, what) => retryUntil(async () => (await page.eval(expression)) || undefined, WAIT_MS, what);
const highlights = "[...document.querySelectorAll('mark.quelda-highlight')].map((m) => m.textContent)";
const documentShows = (line) => `document.body.innerText.includes(${JSON.stringify(line)})`;

/** English, and the onboarding tour marked as seen, as after a first run. */
async function settle(page) {
  for (const change of [{ ui_language: 'en' }, { onboarding_completed: 'true' }]) await backendRequest(page, 'PUT', '/settings', change);
  await page.eval("(document.documentElement.setAttribute('data-before-reload', ''), setTimeout(() => location.reload(), 0), true)");
  await retryUntil(
    async () =>
      (await page.eval(`!document.documentElement.hasAttribute('data-before-reload') && ${markExpression('button', t.upload.uploadButton)}`))
        ? true
        : undefined,
    WAIT_MS,
    'the reloaded intake panel',
  );
}

/**
 * Drags the file from a small source window beside the shell's onto the shell's window with the X
 * pointer, as from a file manager, and lets go once the page shows that a drag is over it.
 */
async function dropFile(display, shell, path) {
  // What the shell reports of the drag, beside what the page's drop zone makes of it.
  await shell.page.eval(`(async () => {
    window.__drags = [];
    for (const name of ['drag-enter', 'drag-over', 'drag-drop', 'drag-leave']) {
      await window.__QUELDA__.listen(name, (event) => window.__drags.push(event.event));
    }
    return true;
  })()`);
  const [main] = await windowsOf(display, shell.process.pid);
  const geometry = Object.fromEntries(
    (await xdotool(display, 'getwindowgeometry', '--shell', main)).trim().split('\n').map((line) => line.split('=')),
  );
  const [x, y, width, height] = ['X', 'Y', 'WIDTH', 'HEIGHT'].map((key) => Number(geometry[key]));
  // Right of the window if there is room, else below it.
  const source = x + width + 100 <= 1920 ? { x: x + width + 10, y: y + 10 } : { x: 10, y: Math.min(y + height + 10, 1000) };
  const child = spawn(process.env.QUELDA_DRAG_SOURCE, [String(source.x), String(source.y), path], {
    env: { ...process.env, DISPLAY: display },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let said = '';
  child.stderr.on('data', (chunk) => (said += chunk));
  const heard = (line) => retryUntil(async () => (said.includes(line) ? true : undefined), WAIT_MS, `the drag source's "${line}"`);
  try {
    await heard('drag source ready');
    await xdotool(display, 'mousemove', String(source.x + 40), String(source.y + 40), 'mousedown', '1', 'mousemove', String(source.x + 20), String(source.y + 40));
    await heard('drag began');
    // The drag takes the pointer a moment after it began, and motion before that goes unseen: the
    // pointer moves to and fro over the window until the shell has reported the drag's entry, and
    // again until it reports motion over the page, as a hand that lets go over the window would.
    const centre = { x: x + Math.round(width / 2), y: y + Math.round(height / 2) };
    const moveUntilHeard = async (spot, event) => {
      let nudge = 0;
      await retryUntil(
        async () => {
          nudge = 1 - nudge;
          await xdotool(display, 'mousemove', String(spot.x + nudge), String(spot.y + nudge));
          return (await shell.page.eval(`window.__drags.includes(${JSON.stringify(event)})`)) ? true : undefined;
        },
        WAIT_MS,
        `the shell's "${event}"`,
      );
    };
    await moveUntilHeard(centre, 'drag-enter');
    await shell.page.eval('(window.__drags = [], true)');
    await moveUntilHeard({ x: centre.x + 10, y: centre.y + 10 }, 'drag-over');
    assert.equal(await shell.page.eval("!!document.querySelector('[data-dragging]')"), true);
    await xdotool(display, 'mouseup', '1');
    await retryUntil(
      async () => ((await shell.page.eval("window.__drags.includes('drag-drop')")) ? true : undefined),
      WAIT_MS,
      "the shell's drop",
    );
  } finally {
    child.kill('SIGTERM');
  }
}

test('a file opened through the dialog, a file dropped on the window, and a detection run', async () => {
  const files = await mkdtemp(join(tmpdir(), 'quelda-intake-'));
  const opened = join(files, 'letter.txt');
  const dropped = join(files, 'dropped note.txt');
  await writeFile(opened, OPENED);
  await writeFile(dropped, DROPPED);
  const display = await privateDisplay();
  let shell;
  try {
    shell = await launchShell({
      backend: process.env.QUELDA_BACKEND_BIN,
      env: { DISPLAY: display.name, QUELDA_TEST_OPEN_FILE: opened },
    });
    const { page } = shell;
    await page.waitForSelector('[role=tab]', { timeoutMs: WAIT_MS });
    await settle(page);

    await press(page, t.upload.uploadButton);
    await until(page, `${documentShows('please call Thomas Müller')} && ${documentShows('letter.txt')}`, 'the opened document');

    // A slow run is still streaming when the person starts a new document: the shell asks first.
    await backendRequest(page, 'POST', '/test/detect-trial', { event_delay_ms: 400 });
    await press(page, t.detection.detectPii);
    await until(page, `${highlights}.length > 0 && ${markExpression('button', t.detection.cancel)}`, 'highlights while the run streams');
    const before = await windowsOf(display.name, shell.process.pid);
    // Pressed after the call returns: a modal question opening within a driver command can fail it.
    await page.eval(`(${markExpression('button', t.common.new)}, setTimeout(() => document.querySelector('[data-intake-target]').click(), 0), true)`);
    const question = await retryUntil(
      async () => [...(await windowsOf(display.name, shell.process.pid))].find((id) => !before.has(id)),
      WAIT_MS,
      'the leave question',
    );
    await xdotool(display.name, 'windowfocus', '--sync', question, 'key', 'alt+o');
    await until(page, markExpression('button', t.upload.uploadButton), 'the intake panel');
    await backendRequest(page, 'POST', '/test/detect-trial', {});

    await dropFile(display.name, shell, dropped);
    await until(page, `${documentShows('emily.johnson@example.com')} && ${documentShows('dropped note.txt')}`, 'the dropped document');
    assert.equal(await page.eval(documentShows('Thomas Müller')), false);

    await press(page, t.detection.detectPii);
    await until(page, markExpression('button', t.detection.reDetect), 'the completed run');
    const found = await page.eval(highlights);
    assert.ok(found.includes('emily.johnson@example.com'), JSON.stringify(found));
    assert.ok(found.some((text) => text.replace(/\s/g, '') === 'DE89370400440532013000'), JSON.stringify(found));
    // Nothing of the abandoned run reaches the new document's review.
    assert.ok(!found.some((text) => /Schmidt|Müller|Mustermann/.test(text)), JSON.stringify(found));
    assert.equal(await page.eval("document.querySelectorAll('[role=alert]').length"), 0);
    await page.screenshot(artifactPath('shell-intake-detected-en.png'));
  } finally {
    await shell?.close();
    await display.close();
    await rm(files, { recursive: true, force: true });
  }
});
