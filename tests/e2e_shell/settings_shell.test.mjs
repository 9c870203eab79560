// The Settings tab in the real shell window with the stand-in backend: the language switch turns
// every text German and back, quick changes in a row are all kept in their order, deleting a rule
// asks the shell's native question, and the processing log's date filters are drawn empty while unset.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { inflateSync } from 'node:zlib';

import { artifactPath, backendRequest, clickFound, Keys, launchShell, retryUntil, WAIT_MS } from '../../e2e/support/shell-driver.mjs';

let shell;
let page;

/** The visible top-level windows of the shell on the test's X display. */
async function shellWindows() {
  const { stdout } = await promisify(execFile)('xdotool', ['search', '--onlyvisible', '--pid', String(shell.process.pid)]).catch(
    () => ({ stdout: '' }),
  );
  return new Set(stdout.split('\n').filter((id) => id !== ''));
}

/** Waits for the one window more than `before`, the native question, and answers it with keys as a person would. */
async function answerQuestion(before, keys) {
  const question = await retryUntil(
    async () => [...(await shellWindows())].find((id) => !before.has(id)),
    WAIT_MS,
    'the native question',
  );
  await promisify(execFile)('xdotool', ['windowfocus', '--sync', question, 'key', keys]);
  await retryUntil(async () => ((await shellWindows()).has(question) ? undefined : true), WAIT_MS, `the question closed by ${keys}`);
}

/**
 * Marks the first element that matches the selector and has exactly this text, then clicks it; a
 * page that re-renders between the two (the element went stale) is looked at again.
 */
async function clickText(selector, text) {
  await clickFound(
    page,
    `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)} && e.getClientRects().length > 0)`,
    `${selector} with the text "${text}"`,
  );
}

async function choose(selectLabel, option) {
  await clickFound(page, `document.querySelector(${JSON.stringify(`[role=combobox][aria-label="${selectLabel}"]`)})`, `the select "${selectLabel}"`);
  await clickText('[role=option]', option);
}

async function visibleTexts(selector) {
  return page.eval(`[...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent.trim())`);
}

/** The backend as the page reaches it, for arranging and checking state. */
const backend = (method, path, body) => backendRequest(page, method, path, body);

before(async () => {
  shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN });
  page = shell.page;
  await page.waitForSelector('[role=tab]');
  // The tour covers the first main view; these tests are about Settings. The old page is marked,
  // so that the wait below sees only the reloaded one.
  await backend('PUT', '/settings', { onboarding_completed: 'true' });
  await page.eval("(document.documentElement.setAttribute('data-before-reload', ''), setTimeout(() => location.reload(), 0), true)");
  const reloaded = "!document.documentElement.hasAttribute('data-before-reload') && document.querySelectorAll('[role=tab]').length === 3";
  await retryUntil(async () => ((await page.eval(reloaded)) ? true : undefined), WAIT_MS, 'the reloaded main view');
});

after(async () => {
  await shell?.close();
});

test('the language switch turns the whole interface German and back', async () => {
  await clickText('[role=tab]', 'Settings');
  await choose('Language', 'Deutsch');
  await retryUntil(async () => ((await visibleTexts('[role=tab]')).includes('Einstellungen') ? true : undefined), WAIT_MS, 'German tabs');
  assert.deepEqual(await visibleTexts('[role=tab]'), ['Anonymisieren', 'De-Anonymisieren', 'Einstellungen']);
  assert.deepEqual(await visibleTexts('nav li button'), ['Allgemein', 'Erkennung', 'Daten & Datenschutz']);
  const headings = await visibleTexts('main h3');
  assert.ok(headings.includes('Sprache') && headings.includes('Darstellung'), headings.join(', '));
  for (const english of ['Language', 'Appearance', 'Settings', 'About']) assert.ok(!headings.includes(english), english);
  assert.equal(await page.eval("localStorage.getItem('quelda_language')"), 'de');
  assert.equal((await backend('GET', '/settings')).ui_language, 'de');
  await page.screenshot(artifactPath('shell-settings-general-de.png'));

  await choose('Sprache', 'English');
  await retryUntil(async () => ((await visibleTexts('[role=tab]')).includes('Settings') ? true : undefined), WAIT_MS, 'English tabs');
  assert.deepEqual(await visibleTexts('[role=tab]'), ['Anonymize', 'De-Anonymize', 'Settings']);
  assert.ok((await visibleTexts('main h3')).includes('Language'));
  assert.equal((await backend('GET', '/settings')).ui_language, 'en');
});

test('quick changes in a row reach the backend in the order made, and each select shows its last choice', async () => {
  await backend('PUT', '/settings', { detection_depth: 'thorough' });
  await backend('PUT', '/settings', { detection_language: 'both' });
  await clickText('[role=tab]', 'Settings');
  await clickText('nav li button', 'Detection');
  // Each choice follows the one before without waiting for its answer: the select already shows
  // "Fast" while that save is on its way, so choosing "Thorough" again is a change of its own.
  await choose('Detection Depth', 'Fast');
  await choose('Detection Depth', 'Thorough');
  await choose('Detection Language', 'English');
  await retryUntil(
    async () => {
      const stored = await backend('GET', '/settings');
      return stored.detection_depth === 'thorough' && stored.detection_language === 'en' ? true : undefined;
    },
    WAIT_MS,
    'both last choices stored',
  );
  const shown = `['Detection Depth', 'Detection Language'].map((label) => document.querySelector(\`[role=combobox][aria-label="\${label}"]\`).textContent)`;
  await retryUntil(async () => ((await page.eval(`${shown}.join('|') === 'Thorough|English'`)) ? true : undefined), WAIT_MS, 'the selects showing the stored choices');
  await backend('PUT', '/settings', { detection_language: 'both' });
  // The next test finds the rules by opening the Detection group afresh.
  await clickText('nav li button', 'General');
});

test('deleting a rule asks the native question: Escape keeps the rule, OK deletes it', async () => {
  await backend('POST', '/rules', {
    term: 'Becker & Partner',
    kind: 'never_flag',
    pii_type: null,
    case_sensitive: false,
    whole_word: true,
    rule_type: 'term',
    label: null,
  });
  // A question asked by the page itself would be recorded here instead of opening a window.
  await page.eval("(window.__pageQuestions = [], window.confirm = (message) => (window.__pageQuestions.push(message), false), true)");
  await clickText('nav li button', 'Detection');
  await page.waitForSelector('button[aria-label="Delete"]');
  const before = await shellWindows();
  assert.ok(before.size > 0, 'the main window is not visible to xdotool');
  // Pressed after the call returns: a modal question opening within a driver command can fail it.
  const pressDelete = () =>
    page.eval("(setTimeout(() => document.querySelector('button[aria-label=\"Delete\"]').click(), 0), true)");

  await pressDelete();
  await answerQuestion(before, 'Escape');
  assert.equal((await backend('GET', '/rules')).rules.length, 1);

  await pressDelete();
  await answerQuestion(before, 'alt+o');
  await retryUntil(async () => ((await backend('GET', '/rules')).rules.length === 0 ? true : undefined), WAIT_MS, 'the rule deleted');
  assert.deepEqual(await page.eval('window.__pageQuestions'), []);
  await page.screenshot(artifactPath('shell-settings-rules-en.png'));
});

/** The RGBA pixels of an 8-bit, non-interlaced PNG, as the driver's screenshots are. */
function readPng(file) {
  const chunks = [];
  let width = 0;
  let height = 0;
  let colorType = 0;
  for (let at = 8; at < file.length; ) {
    const length = file.readUInt32BE(at);
    const type = file.toString('ascii', at + 4, at + 8);
    const data = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') [width, height, colorType] = [data.readUInt32BE(0), data.readUInt32BE(4), data[9]];
    if (type === 'IDAT') chunks.push(data);
    at += 12 + length;
  }
  const channels = colorType === 6 ? 4 : 3;
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const upLeft = y > 0 && x >= channels ? pixels[(y - 1) * stride + x - channels] : 0;
      const paeth = () => {
        const p = left + up - upLeft;
        const [a, b, c] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        return a <= b && a <= c ? left : b <= c ? up : upLeft;
      };
      const predicted = [0, left, up, (left + up) >> 1, paeth()][filter];
      pixels[y * stride + x] = (value + predicted) & 0xff;
    }
  }
  return { width, channels, pixels };
}

/** How many pixels inside the box (its border left out) differ clearly from the box's own background. */
function inkInside(png, box) {
  const at = (x, y) => {
    const i = (y * png.width + x) * png.channels;
    return [png.pixels[i], png.pixels[i + 1], png.pixels[i + 2]];
  };
  const inset = 4;
  const [x0, y0, x1, y1] = [box.left + inset, box.top + inset, box.right - inset, box.bottom - inset].map(Math.round);
  const background = at(x0, y0);
  let ink = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const pixel = at(x, y);
      if (pixel.some((channel, i) => Math.abs(channel - background[i]) > 48)) ink++;
    }
  }
  return ink;
}

test('the processing log opens with its date fields drawn empty, and a chosen date shows', async () => {
  await clickText('nav li button', 'Data & Privacy');
  await clickText('button', 'View log');
  await page.waitForSelector('[role=dialog] input[type=date]');
  // Nothing focused inside the fields: an edited field may show its parts.
  await page.eval('(document.activeElement?.blur(), true)');
  // The dialog fades in: a picture taken before that ends shows the page behind it through the fields.
  await page.eval(`Promise.all([...document.querySelectorAll('[role=dialog], [data-state=open]')]
    .flatMap((element) => element.getAnimations({ subtree: true }))
    .filter((animation) => animation.effect?.getComputedTiming().endTime !== Infinity)
    .map((animation) => animation.finished)).then(() => true)`);
  const boxes = () =>
    page.eval(`[...document.querySelectorAll('[role=dialog] input[type=date]')].map((field) => {
      const r = field.getBoundingClientRect();
      const scale = window.devicePixelRatio;
      return { left: r.left * scale, top: r.top * scale, right: r.right * scale, bottom: r.bottom * scale };
    })`);
  const shot = artifactPath('shell-processing-log-empty-dates-en.png');
  await page.screenshot(shot);
  const empty = readPng(await readFile(shot));
  const [from, to] = await boxes();
  assert.deepEqual([inkInside(empty, from), inkInside(empty, to)], [0, 0]);

  // The same field with a date in it shows it: the check above sees drawn text when there is some.
  await page.setValue('[role=dialog] input[type=date]', '2026-03-01');
  await page.waitForSelector('[role=dialog] input[type=date][data-empty="false"]');
  // The attribute is in the page before the frame that draws the date: pictures are taken until one
  // shows it.
  const filledShot = artifactPath('shell-processing-log-from-date-en.png');
  await retryUntil(
    async () => {
      await page.screenshot(filledShot);
      return inkInside(readPng(await readFile(filledShot)), (await boxes())[0]) > 20 ? true : undefined;
    },
    WAIT_MS,
    'the chosen date drawn in its field',
  );
});

test('a processing log that could not be read says so in its dialog, and Retry reads it without moving the dialog', async () => {
  // The page's own requests for a log page fail, as when the service does not answer.
  await page.eval(`(() => {
    const real = (window.__realFetch = window.fetch);
    window.__logDown = true;
    window.fetch = (input, init) =>
      window.__logDown && String(input instanceof Request ? input.url : input).includes('/processing-log?')
        ? Promise.reject(new TypeError('Load failed'))
        : real(input, init);
    return true;
  })()`);
  while (await page.eval("!!document.querySelector('[role=dialog]')")) await page.press(Keys.Escape);
  await clickText('button', 'View log');
  await page.waitForSelector('[role=dialog] [role=alert]');
  const dialogText = () => page.eval("document.querySelector('[role=dialog]').textContent");
  assert.match(await dialogText(), /Could not load the processing log\. Please try again\./);
  assert.doesNotMatch(await dialogText(), /No operations recorded yet|No operations match/);
  // Measured once the dialog's fade and zoom have ended.
  await page.eval(`Promise.all(document.querySelector('[role=dialog]').getAnimations({ subtree: true }).map((a) => a.finished)).then(() => true)`);
  const dialogTop = () => page.eval("Math.round(document.querySelector('[role=dialog]').getBoundingClientRect().top)");
  const top = await dialogTop();
  await page.screenshot(artifactPath('shell-processing-log-unread-en.png'));

  await page.eval('(window.__logDown = false, true)');
  await clickText('[role=dialog] [role=alert] button', 'Retry');
  await retryUntil(
    async () => ((await page.eval("!document.querySelector('[role=dialog] [role=alert]') && /\\d+ entr/.test(document.querySelector('[role=dialog]').textContent)")) ? true : undefined),
    WAIT_MS,
    'the log read again',
  );
  assert.equal(await dialogTop(), top);
  await page.screenshot(artifactPath('shell-processing-log-read-again-en.png'));
  await page.eval('(window.fetch = window.__realFetch, true)');
  await page.press(Keys.Escape);
});

test('a draft typed just before a visit to Settings is in the paste box on coming back, short or long', async () => {
  const box = "document.querySelector('textarea')";
  // A dialog left open by an earlier test covers the tabs.
  while (await page.eval("!!document.querySelector('[role=dialog]')")) await page.press(Keys.Escape);
  for (const start of ['', 'Sehr geehrte Frau Schmidt, '.repeat(1_000)]) {
    await clickText('[role=tab]', 'Anonymize');
    await page.waitForSelector('textarea');
    await page.setValue('textarea', start);
    await page.click('textarea');
    await page.eval(`(${box}.setSelectionRange(${start.length}, ${start.length}), true)`);
    await page.press(...'Typed draft');
    // Typed keys only: the tab is clicked at once, before a long draft's pause in typing is over.
    await clickText('[role=tab]', 'Settings');
    await page.waitForSelector('nav li button');
    await clickText('[role=tab]', 'Anonymize');
    await page.waitForSelector('textarea');
    const kept = await page.eval(`${box}.value`);
    assert.equal(kept.length, start.length + 'Typed draft'.length);
    assert.equal(kept, `${start}Typed draft`);
    await page.setValue('textarea', '');
  }
});
