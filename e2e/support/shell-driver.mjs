// Drives the real page in the window "main" of a program built with the test seams, through
// WebKit's automation (WebKitWebDriver attached to the program's inspector port), and runs the real
// shell for a test with a private home, a copy of the program and a backend of the test's choice.
//
//   const shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN });
//   try {
//     await shell.page.waitForSelector('header');
//     const port = await shell.page.eval("window.__QUELDA__.invoke('get_backend_port')");
//     await shell.page.click('[role=tab]:nth-child(3)');
//     await shell.page.screenshot(artifactPath('settings.png'));
//   } finally {
//     await shell.close();
//   }
//
// Failures reject with an Error: a rejection or exception of the page carries its message, a
// WebDriver failure "webdriver {error}: {message}". A session the window's side ended (its web
// process died, the program ended) rejects with a SessionLostError that says what became of the
// program; no wait goes on after it.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { chmod, copyFile, link, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { openSync, closeSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

// Long enough for any page work a test awaits; a hung promise still fails the test.
const SCRIPT_TIMEOUT_MS = 60_000;

/**
 * The bound of every wait for something a test can observe (the window's session, an element, a
 * log line), as the C++ harness has it: far beyond an idle machine's need, it only ends a wait for
 * what never comes. A machine busy with another full run took most of a minute to start a window.
 */
export const WAIT_MS = 120_000;
const REQUEST_MARGIN_MS = 10_000;
const RETRY_PAUSE_MS = 50;

/** WebDriver's values of the keys that type no character. */
export const Keys = Object.freeze({ Tab: '\uE004', Enter: '\uE007', Escape: '\uE00C', Shift: '\uE008', Control: '\uE009', Space: '\uE00D' });

/**
 * A loopback port that was free a moment ago, for another program to bind. It comes from below the
 * ephemeral range: a port from that range can be taken by any loopback connection before the
 * program (a web engine starting under load) binds it. The C++ tests choose theirs below 26000.
 */
export async function freePort() {
  let ephemeralLow = 32768;
  try {
    ephemeralLow = Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]) || ephemeralLow;
  } catch {
    // Not Linux: the usual start of the range.
  }
  const low = 26000;
  const high = ephemeralLow > low + 1000 ? ephemeralLow : 32768;
  for (let attempt = 0; attempt < 1000; attempt += 1) {
    const port = low + Math.floor(Math.random() * (high - low));
    const server = createServer();
    const bound = await new Promise((resolve) => {
      server.once('error', () => resolve(false));
      server.listen(port, '127.0.0.1', () => resolve(true));
    });
    if (!bound) continue;
    server.close();
    await once(server, 'close');
    return port;
  }
  throw new Error('no free loopback port below the ephemeral range');
}

/**
 * How a program has to be started so that a PageDriver can attach to it: "--automation" lets the
 * test build allow WebKit's automation, and WebKit serves its inspector on the chosen port.
 */
export async function automationTarget() {
  const inspectorPort = await freePort();
  return {
    inspectorPort,
    arguments: ['--automation'],
    environment: { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` },
  };
}

/**
 * The automation session is gone for good: WebKit ends it when the page's web process dies, and
 * the driver loses it when the program ends. Nothing asked of the page afterwards can succeed.
 */
export class SessionLostError extends Error {}

/**
 * Asks again until the check gives a value other than undefined, or the time is up. A lost
 * session ends the wait at once with its own error: asking again could only fail the same way.
 */
export async function retryUntil(check, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  let failure;
  for (;;) {
    try {
      const value = await check();
      if (value !== undefined) return value;
    } catch (error) {
      if (error instanceof SessionLostError) throw error;
      failure = error;
    }
    if (Date.now() >= deadline) {
      const reason = failure ? `: ${failure.message}` : '';
      throw new Error(`${what} did not happen within ${timeoutMs} ms${reason}`);
    }
    await delay(RETRY_PAUSE_MS);
  }
}

// The page-side half of waitForSelector, the same script the C++ driver embeds: see the file.
const WAIT_SCRIPT = readFileSync(new URL('../../tests/support/wait_for_selector.js', import.meta.url), 'utf8');

// The page-side half of a click, the same script the C++ driver embeds: see the file.
const CLICKABLE_SCRIPT = readFileSync(new URL('../../tests/support/clickable.js', import.meta.url), 'utf8');

// A click the page did not take: the element moved, was replaced or covered between the driver's
// aim and its press. It is tried again.
const MISSED_CLICK = ['stale element reference', 'element click intercepted', 'element not interactable'];

class WebDriverError extends Error {
  constructor(error, message) {
    super(`webdriver ${error}: ${message}`);
    this.error = error;
  }
}

export class PageDriver {
  #driver;
  #base;
  #session;
  #log;
  #explainLoss;

  constructor(driver, base, session, log, explainLoss) {
    this.#driver = driver;
    this.#base = base;
    this.#session = session;
    this.#log = log;
    this.#explainLoss = explainLoss;
  }

  /**
   * Starts WebKitWebDriver and opens a session on the target's window "main". `explainLoss` gives
   * what is known about the program when the session is lost, for the error.
   */
  static async attach(target, { timeoutMs = WAIT_MS, explainLoss = async () => '' } = {}) {
    const deadline = Date.now() + timeoutMs;
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, `--target=127.0.0.1:${target.inspectorPort}`], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const log = [];
    driver.stdout.on('data', (chunk) => log.push(chunk));
    driver.stderr.on('data', (chunk) => log.push(chunk));
    const base = `http://127.0.0.1:${port}`;
    try {
      const session = await openSession(base, deadline);
      const page = new PageDriver(driver, base, session, log, explainLoss);
      await page.#command('POST', '/timeouts', { script: SCRIPT_TIMEOUT_MS });
      return page;
    } catch (error) {
      driver.kill('SIGTERM');
      error.message = `no automation session within ${timeoutMs} ms: ${error.message}\n${Buffer.concat(log).toString()}`;
      throw error;
    }
  }

  /**
   * Evaluates a JavaScript expression in the page; a promise is awaited. Resolves with the value
   * as JSON (undefined as null); rejects with the page's error message.
   */
  async eval(expression) {
    // The expression runs inside a promise chain so that a thrown error and a rejection arrive
    // alike, as a message rather than as a driver failure.
    const script = `
return Promise.resolve().then(() => (
${expression}
)).then(
  (value) => ({ ok: true, value: value === undefined ? null : value }),
  (error) => ({ ok: false, error: error instanceof Error ? error.message : String(error) }));
`;
    const answer = await this.#command('POST', '/execute/sync', { script, args: [] });
    if (!answer.ok) throw new Error(answer.error);
    return answer.value;
  }

  /** Waits until an element matches the CSS selector, across page loads. */
  async waitForSelector(selector, { timeoutMs = WAIT_MS } = {}) {
    const deadline = Date.now() + timeoutMs;
    let failure = `no element matches \`${selector}\` within ${timeoutMs} ms`;
    // A page load in between ends the script early; the wait goes on in the new page. The page is
    // looked at once at least, so a bound of 0 asks whether the element is there now.
    do {
      const slice = Math.max(0, Math.min(deadline - Date.now(), SCRIPT_TIMEOUT_MS - 5_000));
      try {
        if (await this.#command('POST', '/execute/sync', { script: WAIT_SCRIPT, args: [selector, slice] })) return;
      } catch (error) {
        if (error instanceof SessionLostError) throw error;
        failure = error.message;
      }
    } while (Date.now() < deadline);
    throw new Error(failure);
  }

  /**
   * Gives the first text box or input that matches a new value through the native setter React
   * watches, then sends the input event a typed change would, so the page's state follows.
   */
  async setValue(selector, value) {
    await this.eval(`(() => {
      const field = document.querySelector(${JSON.stringify(selector)});
      if (!field) throw new Error(${JSON.stringify(`no element matches \`${selector}\``)});
      Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set.call(field, ${JSON.stringify(value)});
      field.dispatchEvent(new Event('input', { bubbles: true }));
      return true;
    })()`);
  }

  /** Clicks the first element that matches the CSS selector once it can take a click (clickFound). */
  async click(selector, { timeoutMs = WAIT_MS } = {}) {
    await this.clickFound(`document.querySelector(${JSON.stringify(selector)})`, `\`${selector}\``, { timeoutMs });
  }

  /**
   * Clicks the element the page-side expression `find` gives (undefined or null while it is not
   * there) with a real (synthesised) mouse click at its centre, once it can take one as a person's
   * pointer would meet it: present, enabled, in view, itself the element hit at its centre, and
   * still for a frame. `find` is asked again on every try, so a control the page re-renders is
   * found anew. A press that did not reach it (it moved, was replaced or covered meanwhile) is
   * made again.
   */
  async clickFound(find, what = find, { timeoutMs = WAIT_MS } = {}) {
    const deadline = Date.now() + timeoutMs;
    const script = `const find = () => (${find});\n${CLICKABLE_SCRIPT}`;
    let failure = `${what} never took a click within ${timeoutMs} ms`;
    // A page load in between ends the script early; the element is looked for in the new page.
    do {
      const slice = Math.max(0, Math.min(deadline - Date.now(), SCRIPT_TIMEOUT_MS - 5_000));
      let found;
      try {
        found = await this.#command('POST', '/execute/sync', { script, args: [slice] });
      } catch (error) {
        if (error instanceof SessionLostError) throw error;
        failure = error.message;
        continue;
      }
      if (typeof found === 'string') {
        failure = `${what} never took a click within ${timeoutMs} ms: ${found}`;
        continue;
      }
      const [id] = Object.values(found ?? {});
      if (typeof id !== 'string') throw new Error(`no element reference for ${what}: ${JSON.stringify(found)}`);
      try {
        await this.#commandOnce('POST', `/element/${id}/click`, {});
      } catch (error) {
        // The app may rebuild its main window; the click is then tried in the new one.
        if (error instanceof WebDriverError && error.error === 'no such window') {
          try {
            await this.#followMainWindow();
          } catch (followFailure) {
            throw await this.#sessionLoss(followFailure);
          }
        } else if (!(error instanceof WebDriverError) || !MISSED_CLICK.includes(error.error)) {
          throw await this.#sessionLoss(error);
        }
        failure = error.message;
        continue;
      }
      // The press is handled by the time the driver answers. A page that went away with it (a
      // link, a reload) took the click.
      const reached = await this.eval('window.__e2eClick ? window.__e2eClick.reached : true').catch(() => true);
      if (reached !== false) return;
      failure = `the click on ${what} did not reach it`;
    } while (Date.now() < deadline);
    throw new Error(failure);
  }

  /**
   * Presses keys one after the other as the keyboard would, into the element that has the focus.
   * A key is a WebDriver key value (Keys.Tab …) or a character; an array is a chord, held together.
   */
  async press(...keys) {
    const actions = keys.flatMap((key) => {
      const chord = Array.isArray(key) ? key : [key];
      return [...chord.map((value) => ({ type: 'keyDown', value })), ...chord.toReversed().map((value) => ({ type: 'keyUp', value }))];
    });
    await this.#command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.#command('DELETE', '/actions');
  }

  /** Saves what the web view shows as a PNG file, creating its folder. */
  async screenshot(path) {
    const encoded = await this.#command('GET', '/screenshot');
    await mkdir(dirname(path), { recursive: true });
    await writeFile(path, Buffer.from(encoded, 'base64'));
  }

  async url() {
    return this.#command('GET', '/url');
  }

  /** Whether the window's side has ended the session (the page it drove went away with it). */
  async lost() {
    try {
      await this.#commandOnce('GET', '/url');
      return false;
    } catch (error) {
      return error instanceof WebDriverError && error.error === 'invalid session id';
    }
  }

  /** What the driver printed so far, for a failure message. */
  driverLog() {
    return Buffer.concat(this.#log).toString();
  }

  /** Ends the session and the driver; the program itself is left running. */
  async close() {
    await request(this.#base, 'DELETE', `/session/${this.#session}`, undefined, 5_000).catch(() => {});
    if (this.#driver.exitCode === null) {
      this.#driver.kill('SIGTERM');
      await once(this.#driver, 'exit');
    }
  }

  async #command(method, path, body) {
    try {
      try {
        return await this.#commandOnce(method, path, body);
      } catch (error) {
        // The app may rebuild its main window; the session then follows the new one.
        if (!(error instanceof WebDriverError) || error.error !== 'no such window') throw error;
        await this.#followMainWindow();
        return await this.#commandOnce(method, path, body);
      }
    } catch (error) {
      throw await this.#sessionLoss(error);
    }
  }

  /** A SessionLostError in place of the driver's failure when the session is gone, else the failure. */
  async #sessionLoss(error) {
    if (!(error instanceof WebDriverError) || error.error !== 'invalid session id') return error;
    const explained = await this.#explainLoss().catch((failure) => `(nothing more known: ${failure.message})`);
    return new SessionLostError(`the automation session to the window was lost (${error.message.trim()})\n${explained}\nWebKitWebDriver said:\n${this.driverLog()}`);
  }

  #commandOnce(method, path, body) {
    return request(this.#base, method, `/session/${this.#session}${path}`, body, SCRIPT_TIMEOUT_MS + REQUEST_MARGIN_MS);
  }

  async #followMainWindow() {
    const handles = await this.#commandOnce('GET', '/window/handles');
    if (handles.length !== 1) throw new Error(`expected the one main window, found ${JSON.stringify(handles)}`);
    await this.#commandOnce('POST', '/window', { handle: handles[0] });
  }
}

async function openSession(base, deadline) {
  await retryUntil(() => request(base, 'GET', '/status', undefined, 2_000), deadline - Date.now(), 'the driver answering');
  // Commands never wait for page loads: a load that the app cuts short by rebuilding its window
  // would hold them up for minutes. Tests wait for what they need to see instead.
  const capabilities = { alwaysMatch: { pageLoadStrategy: 'none' } };
  // The driver refuses at once while the program's inspector is not listening yet. A request
  // without an answer is not sent again: the driver may still be opening that session.
  for (;;) {
    try {
      const created = await request(base, 'POST', '/session', { capabilities }, Math.max(deadline - Date.now(), 1));
      return created.sessionId;
    } catch (error) {
      if (!(error instanceof WebDriverError) || Date.now() >= deadline) throw error;
    }
    await delay(RETRY_PAUSE_MS);
  }
}

async function request(base, method, path, body, timeoutMs) {
  const response = await fetch(base + path, {
    method,
    headers: { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const answer = await response.json();
  if (!response.ok) throw new WebDriverError(answer.value?.error, answer.value?.message ?? '');
  return answer.value;
}

/** `page.clickFound`, for the tests that hold the page alone. */
export function clickFound(page, find, what, options) {
  return page.clickFound(find, what, options);
}

/**
 * Calls the backend's API as the page reaches it (its port and token asked from the shell), for
 * arranging and checking state. Resolves with the answer's JSON; another status than 2xx rejects.
 */
export async function backendRequest(page, method, path, body) {
  const port = await page.eval("window.__QUELDA__.invoke('get_backend_port')");
  const token = await page.eval("window.__QUELDA__.invoke('get_api_token')");
  const response = await fetch(`http://127.0.0.1:${port}/api${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', 'X-Quelda-Token': token },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${path} answered ${response.status}`);
  return response.json();
}

function lastLines(text, count = 30) {
  return text.trimEnd().split('\n').slice(-count).join('\n');
}

const REPOSITORY = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

/** Where a test keeps a file for people to look at: test-artifacts/, never committed. */
export function artifactPath(name) {
  return join(process.env.QUELDA_TEST_ARTIFACTS ?? join(REPOSITORY, 'test-artifacts'), name);
}

/**
 * Whether the host log shows a booted page that the white-window self-heal will not replace: a boot
 * beacon with no heal line before it (the shell logs the two in the order it decides them), or a
 * beacon after the heal has rebuilt the window. A page that boots while a heal is deciding is about
 * to be destroyed.
 */
export function pageLasts(hostLog) {
  const beacon = 'Frontend boot beacon received';
  const healedAt = hostLog.indexOf('Frontend did not signal boot');
  if (healedAt < 0) return hostLog.includes(beacon);
  const rebuiltAt = hostLog.indexOf('Main window recreated after white-window self-heal', healedAt);
  return rebuiltAt >= 0 && hostLog.includes(beacon, rebuiltAt);
}

/**
 * Starts the real shell (QUELDA_SHELL_BIN unless `shell` names another program) from a copy in a
 * folder of its own, with the given backend program beside it (none when `backend` is null), a
 * private HOME and XDG_RUNTIME_DIR, and a page driver attached to its window.
 */
export async function launchShell({ shell = process.env.QUELDA_SHELL_BIN, backend = null, env = {}, args = [], timeoutMs = WAIT_MS, home: keptHome = null } = {}) {
  if (!shell) throw new Error('launchShell needs the shell program (QUELDA_SHELL_BIN)');
  const install = await mkdtemp(join(tmpdir(), 'quelda-app-'));
  // A home given by the caller outlives this shell (a second start finds what the first left).
  const home = keptHome ?? (await mkdtemp(join(tmpdir(), 'quelda-home-')));
  const executable = join(install, 'quelda');
  await link(shell, executable).catch(() => copyFile(shell, executable));
  if (backend) {
    await mkdir(join(install, 'backend'));
    await copyFile(backend, join(install, 'backend', 'quelda-backend'));
    await chmod(join(install, 'backend', 'quelda-backend'), 0o750);
  }
  await mkdir(join(home, 'run'), { mode: 0o700, recursive: true });

  const target = await automationTarget();
  const stderrPath = join(home, 'shell-stderr.txt');
  const output = openSync(stderrPath, 'w');
  const child = spawn(executable, [...target.arguments, ...args], {
    env: { ...process.env, HOME: home, XDG_RUNTIME_DIR: join(home, 'run'), ...target.environment, ...env },
    stdio: ['ignore', output, output],
    detached: true,
  });
  closeSync(output);
  const exited = once(child, 'exit');

  const dataDir = join(home, '.quelda');
  const readText = (path) => readFile(path, 'utf8').catch(() => '');
  const instance = {
    process: child,
    home,
    dataDir,
    page: null,
    stderr: () => readText(stderrPath),
    hostLog: () => readText(join(dataDir, 'logs', 'host.log')),
    async waitForHostLog(text, { timeoutMs: bound = WAIT_MS } = {}) {
      await retryUntil(async () => ((await instance.hostLog()).includes(text) ? true : undefined), bound, `host.log line "${text}"`);
    },
    /** Waits until the window's page is one the shell keeps (see pageLasts). */
    async waitForLastingPage({ timeoutMs: bound = WAIT_MS } = {}) {
      await retryUntil(async () => (pageLasts(await instance.hostLog()) ? true : undefined), bound, 'a booted page that the self-heal keeps');
    },
    /** A new session on the window, for when the old one was lost with the page's process. */
    async reattach() {
      await instance.page?.close().catch(() => undefined);
      instance.page = await PageDriver.attach(target, { timeoutMs, explainLoss });
    },
    async backendPid() {
      const text = await retryUntil(async () => (await readText(join(dataDir, 'backend.pid'))) || undefined, WAIT_MS, 'the PID file');
      return Number(text);
    },
    /** Ends the shell the orderly way (SIGTERM), so that it stops its backend itself. */
    async close() {
      await instance.page?.close();
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const ended = await Promise.race([exited.then(() => true), delay(15_000, false, { ref: false })]);
        if (!ended) {
          child.kill('SIGKILL');
          await exited;
        }
      }
      await rm(install, { recursive: true, force: true });
      if (!keptHome) await rm(home, { recursive: true, force: true });
      return { code: child.exitCode, signal: child.signalCode };
    },
  };
  /**
   * What became of the program when its session was lost: whether it still runs, its last words
   * and its log's last lines. Both files are also kept under test-artifacts/, as the program's
   * home goes with close().
   */
  const explainLoss = async () => {
    const state = child.exitCode !== null || child.signalCode !== null ? `has ended (code ${child.exitCode}, signal ${child.signalCode})` : 'is still running';
    const [stderr, hostLog] = await Promise.all([instance.stderr(), instance.hostLog()]);
    const kept = artifactPath(join('lost-sessions', `${new Date().toISOString().replaceAll(':', '-')}-${child.pid}`));
    await mkdir(kept, { recursive: true });
    await Promise.all([
      writeFile(join(kept, 'shell-stderr.txt'), stderr),
      writeFile(join(kept, 'host.log'), hostLog),
      writeFile(join(kept, 'webdriver.txt'), instance.page?.driverLog() ?? ''),
    ]);
    return `The program (pid ${child.pid}) ${state}; its output and log are kept in ${kept}.\nIts last output:\n${lastLines(stderr)}\nThe last lines of host.log:\n${lastLines(hostLog)}`;
  };
  try {
    instance.page = await PageDriver.attach(target, { timeoutMs, explainLoss });
    // On a busy machine the page may boot late enough for the self-heal to replace it; what a test
    // leaves in the page must go to the one that stays.
    if (!env.QUELDA_TEST_IGNORE_BOOT_BEACON) {
      await instance.waitForLastingPage({ timeoutMs });
      // A heal that rebuilt the window before then can end the session with the window it destroyed.
      if (await instance.page.lost()) await instance.reattach();
    }
  } catch (error) {
    error.message += `\n${await instance.stderr()}`;
    await instance.close();
    throw error;
  }
  return instance;
}
