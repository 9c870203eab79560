// The Node page driver against a minimal framework app and against the real shell with the
// stand-in backend, both in real windows.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { mkdtemp, mkdir, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { PageDriver, SessionLostError, WAIT_MS, artifactPath, automationTarget, backendRequest, clickFound, launchShell, pageLasts, retryUntil } from './shell-driver.mjs';

// The page of the click test, the same file the C++ driver's tests embed.
const ARRIVING_CONTROL = readFileSync(new URL('../../tests/support/arriving_control.js', import.meta.url), 'utf8');

describe('page driver on a minimal app', () => {
  let host;
  let home;
  let page;

  before(async () => {
    home = await mkdtemp(join(tmpdir(), 'quelda-home-'));
    await mkdir(join(home, 'run'), { mode: 0o700 });
    const target = await automationTarget();
    host = spawn(process.env.QUELDA_PAGE_HOST, target.arguments, {
      env: { ...process.env, HOME: home, XDG_RUNTIME_DIR: join(home, 'run'), ...target.environment },
      stdio: 'ignore',
    });
    page = await PageDriver.attach(target);
    await page.waitForSelector('#press');
  });

  after(async () => {
    await page?.close();
    host.kill('SIGTERM');
    await once(host, 'exit');
    await rm(home, { recursive: true, force: true });
  });

  test('eval gives values as JSON and failures by their message', async () => {
    assert.equal(await page.eval('6 * 7'), 42);
    assert.deepEqual(await page.eval("({ list: [1, 'two', null] })"), { list: [1, 'two', null] });
    assert.equal(await page.eval('undefined'), null);
    assert.equal(await page.eval("new Promise((resolve) => setTimeout(() => resolve('later'), 50))"), 'later');
    await assert.rejects(page.eval("Promise.reject(new Error('refused'))"), { message: 'refused' });
    await assert.rejects(page.eval("window.__QUELDA__.invoke('no_such_command')"), {
      message: 'Command no_such_command not found',
    });
  });

  test('clicks reach the page and waits see late elements', async () => {
    await page.click('#press');
    await page.click('#press');
    assert.equal(await page.eval("document.getElementById('count').textContent"), '2');
    await page.waitForSelector('#late');
    await assert.rejects(page.waitForSelector('#never', { timeoutMs: 300 }), /#never/);
  });

  // A control that arrives as a toast or a dialog does (see the script): a click at any moment of
  // its arrival would do nothing. The click waits until the control can take it, and it lands once.
  test('a click waits until the control can take it', async () => {
    await page.eval(ARRIVING_CONTROL);
    await clickFound(page, "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Arriving')", 'the arriving button');
    assert.deepEqual(await page.eval('window.taken'), ['second']);

    // One below the fold is scrolled to, and one under a cover is waited for until the cover goes.
    await page.eval(`(() => {
      const below = document.createElement('button');
      below.id = 'below';
      below.style.cssText = 'position: absolute; left: 40px; top: 1600px; width: 160px; height: 60px';
      below.addEventListener('click', () => window.taken.push('below'));
      document.body.appendChild(below);
      const cover = document.createElement('div');
      cover.style.cssText = 'position: fixed; inset: 0; background: rgba(0, 0, 0, 0.3)';
      cover.addEventListener('click', () => window.taken.push('cover'));
      document.body.appendChild(cover);
      setTimeout(() => cover.remove(), 500);
      return true;
    })()`);
    await page.click('#below');
    assert.deepEqual(await page.eval('window.taken'), ['second', 'below']);

    // A menu's trigger opens on the press and turns the page's pointer events off, so the click
    // that ends the press lands on the root: the press reached the control, and it is not repeated.
    await page.eval(`(() => {
      const opener = document.createElement('button');
      opener.id = 'opener';
      opener.style.cssText = 'position: fixed; left: 40px; top: 300px; width: 160px; height: 60px';
      opener.addEventListener('pointerdown', () => {
        window.taken.push('opened');
        document.body.style.pointerEvents = 'none';
      });
      document.body.appendChild(opener);
      return true;
    })()`);
    await page.click('#opener');
    assert.deepEqual(await page.eval('window.taken'), ['second', 'below', 'opened']);
    await page.eval("(document.body.style.pointerEvents = '', document.querySelectorAll('.arriving, #below, #opener').forEach((e) => e.remove()), true)");
    await assert.rejects(clickFound(page, "document.querySelector('#never')", 'the missing button', { timeoutMs: 300 }), /the missing button never took a click within 300 ms: absent/);
  });

  test('a screenshot is a PNG of the web view', async () => {
    const path = artifactPath('node-page-driver-host.png');
    await page.screenshot(path);
    const png = await readFile(path);
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [640, 400]);
  });
});

test('a page lasts once it booted outside a heal, or after the heal rebuilt the window', () => {
  const beacon = 'Frontend boot beacon received\n';
  const heal = 'Frontend did not signal boot within 10s — recreating main window (white-window self-heal)\n';
  const rebuilt = 'Main window recreated after white-window self-heal\n';
  const cases = [
    ['', false],
    [beacon, true],
    [heal + beacon, false],
    [heal + beacon + rebuilt, false],
    [heal + rebuilt + beacon, true],
  ];
  for (const [log, lasts] of cases) assert.equal(pageLasts(log), lasts, log);
});

test('the real shell: the front end learns the port its backend was started with', async () => {
  const shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN });
  try {
    await shell.page.waitForSelector('header');
    await shell.waitForHostLog('Frontend boot beacon received');
    const backend = await shell.backendPid();
    const argv = (await readFile(`/proc/${backend}/cmdline`, 'utf8')).split('\0');
    const started = Number(argv[argv.indexOf('--port') + 1]);
    assert.equal(await shell.page.eval("window.__QUELDA__.invoke('get_backend_port')"), started);
  } finally {
    const { code } = await shell.close();
    // SIGTERM ends the shell through its orderly exit, with the code 128 + 15.
    assert.equal(code, 143);
  }
});

/** The shell's child processes of the given name (as /proc shows it, cut to 15 characters). */
async function childrenNamed(parent, name) {
  const found = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => '');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(fields[1]) === parent && stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) === name) found.push(Number(entry));
  }
  return found;
}

test('the real shell: a web process that dies ends every wait at once, and the window loads its page again', async () => {
  const shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN });
  try {
    await shell.page.waitForSelector('header');
    // The page that comes back reads this from the backend: no tour over the main view.
    await backendRequest(shell.page, 'PUT', '/settings', { onboarding_completed: 'true' });
    await shell.page.eval('window.beforeTheEnd = true');
    const [web] = await childrenNamed(shell.process.pid, 'WebKitWebProces');
    assert.ok(web, 'the window has a web process');
    process.kill(web, 'SIGKILL');
    // The command in flight when the process dies fails otherwise; every later one finds the session gone.
    const lost = await retryUntil(async () => void (await shell.page.eval('document.title')), WAIT_MS, 'the lost session').catch((error) => error);
    assert.ok(lost instanceof SessionLostError, lost.stack);
    assert.match(lost.message, /is still running/);
    await retryUntil(async () => ((await shell.stderr()).includes('web process of window main ended: crashed') ? true : undefined), WAIT_MS, 'the line on the ended web process');
    const kept = lost.message.match(/kept in (\S+)\./)[1];
    assert.match(await readFile(join(kept, 'host.log'), 'utf8'), /Backend ready on port/);

    // The shell loads the page again; it boots as after a start and answers clicks.
    await shell.waitForHostLog("The main window's page ended (crashed) — loading it again");
    await shell.reattach();
    await shell.page.waitForSelector('header');
    assert.equal(await shell.page.eval('window.beforeTheEnd === undefined'), true);
    await clickFound(shell.page, "[...document.querySelectorAll('[role=tab]')].find((tab) => tab.textContent.trim() === 'Settings')", 'the Settings tab');
    await retryUntil(async () => ((await shell.page.eval("document.querySelector('[role=tab][aria-selected=true]')?.textContent.trim()")) === 'Settings' ? true : undefined), WAIT_MS, 'the Settings tab selected');
    assert.equal(await shell.page.eval("window.__QUELDA__.invoke('is_backend_ready')"), true);
    assert.equal((await shell.hostLog()).match(/loading it again/g).length, 1);
  } finally {
    await shell.close();
  }
});
