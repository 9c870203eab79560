#!/usr/bin/env node
// Front-end figures: the size of the entry chunk and of all JavaScript (raw and Brotli), and the
// time from navigation to the first render of the main view in Chromium with the stand-in
// backend ready. Run `npm run bench` (it builds first). With `-- --anonymize` it measures instead,
// for a 1 MB text with 20,000 detections, the time from the Anonymize click to the rendered result
// and the mapping panel's first render, with the longest main-thread task in between.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import { chromium } from "playwright-core";
import { distDir, startStandin } from "./benchStandin.mjs";

const RUNS = 9;

function kib(bytes) {
  return `${(bytes / 1024).toFixed(1)} KiB`;
}

function brotliSize(buffer) {
  return brotliCompressSync(buffer, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
}

function reportSizes() {
  const html = readFileSync(join(distDir, "index.html"), "utf8");
  const entry = /<script type="module"[^>]*src="\/assets\/([^"]+)"/.exec(html)[1];
  const scripts = readdirSync(join(distDir, "assets")).filter((name) => name.endsWith(".js"));
  const sizes = scripts.map((name) => {
    const buffer = readFileSync(join(distDir, "assets", name));
    return { name, raw: buffer.length, brotli: brotliSize(buffer) };
  });
  const preloaded = [...html.matchAll(/<link rel="modulepreload"[^>]*href="\/assets\/([^"]+)"/g)].map((m) => m[1]);
  const sum = (list) => list.reduce((acc, size) => ({ raw: acc.raw + size.raw, brotli: acc.brotli + size.brotli }), { raw: 0, brotli: 0 });
  const entrySize = sizes.find((size) => size.name === entry);
  const atStart = sum(sizes.filter((size) => size.name === entry || preloaded.includes(size.name)));
  const total = sum(sizes);
  console.log(`entry chunk ${entry}: ${kib(entrySize.raw)} raw, ${kib(entrySize.brotli)} Brotli`);
  console.log(`loaded at start (entry and ${preloaded.length} preloaded): ${kib(atStart.raw)} raw, ${kib(atStart.brotli)} Brotli`);
  console.log(`all JavaScript (${scripts.length} files): ${kib(total.raw)} raw, ${kib(total.brotli)} Brotli`);
}

async function measureFirstRender(origin) {
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  const times = [];
  for (let run = 0; run < RUNS; run++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    // The moment the tab bar of the main view first exists, on the page's own clock (0 = navigation start).
    await page.addInitScript(() => {
      new MutationObserver((_, observer) => {
        if (document.querySelector('[role="tab"]')) {
          window.__mainViewAt = performance.now();
          observer.disconnect();
        }
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => window.__mainViewAt !== undefined);
    times.push(await page.evaluate(() => window.__mainViewAt));
    await context.close();
  }
  await browser.close();
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`navigation to first render of the main view (${RUNS} fresh sessions, first one cold): ` +
    `median ${median.toFixed(0)} ms, min ${times[0].toFixed(0)} ms, max ${times.at(-1).toFixed(0)} ms`);
}

/** 20,000 lines of about 50 bytes, each with one e-mail address; 4,000 distinct addresses. */
function megabyteWithDetections() {
  const lines = [];
  for (let i = 0; i < 20_000; i++) lines.push(`Eintrag ${String(i).padStart(5, "0")}: p${i % 4000}@example.org geprüft.`);
  return lines.join("\n");
}

async function measureAnonymize(origin) {
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
  const text = megabyteWithDetections();
  const results = [];
  for (let run = 0; run < 3; run++) {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    // The onboarding tour would cover the main view.
    await context.addInitScript(() => localStorage.setItem("quelda_tour_done", "true"));
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    await page.getByRole("textbox", { name: "Paste or type text here..." }).waitFor();
    // Set at once, as a paste does; typing a megabyte would take minutes.
    await page.evaluate((value) => {
      const field = document.querySelector("textarea");
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(field, value);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    }, text);
    await page.getByRole("button", { name: "Load Text" }).click();
    await page.getByRole("button", { name: "Detect PII" }).click();
    const anonymize = page.getByRole("button", { name: "Anonymize", exact: true });
    await anonymize.waitFor({ timeout: 600_000 });
    await page.waitForFunction(() => {
      const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Anonymize");
      return button && !button.disabled;
    }, null, { timeout: 600_000 });
    const ready = await page.getByText(/PII detections ready/).textContent();
    await page.evaluate(() => {
      const marks = (window.__anonymizeMarks = { longest: 0 });
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) marks.longest = Math.max(marks.longest, entry.duration);
      }).observe({ type: "longtask" });
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) if (entry.name.includes("/anonymize")) marks.answered = entry.responseEnd;
      }).observe({ type: "resource" });
      new MutationObserver((_, observer) => {
        if (marks.mapping === undefined && document.querySelector('[aria-labelledby="mapping-panel-title"] button[aria-expanded]')) {
          marks.mapping = performance.now();
        }
        if (marks.result === undefined && document.querySelector("[data-placeholder-text] mark")) marks.result = performance.now();
        if (marks.mapping !== undefined && marks.result !== undefined) observer.disconnect();
      }).observe(document.body, { childList: true, subtree: true });
      document.addEventListener("click", () => (marks.clicked = performance.now()), { capture: true, once: true });
    });
    await anonymize.click();
    await page.waitForFunction(() => window.__anonymizeMarks.result !== undefined && window.__anonymizeMarks.mapping !== undefined, null, {
      timeout: 120_000,
    });
    // One more frame, so that the paint after the last commit is in.
    const marks = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve(window.__anonymizeMarks))));
    const entries = await page.getByRole("region", { name: "Mapping" }).getByText(/entries$/).textContent();
    results.push({ ...marks, ready, entries });
    await context.close();
  }
  await browser.close();
  for (const r of results) {
    console.log(
      `${r.ready}; mapping ${r.entries}: click to rendered result ${(r.result - r.clicked).toFixed(0)} ms ` +
        `(backend answer after ${(r.answered - r.clicked).toFixed(0)} ms), mapping panel first render ` +
        `${(r.mapping - r.answered).toFixed(0)} ms after the answer; longest main-thread task ${r.longest.toFixed(0)} ms`,
    );
  }
}

const standin = await startStandin();
try {
  if (process.argv.includes("--anonymize")) {
    await measureAnonymize(standin.origin);
  } else {
    reportSizes();
    await measureFirstRender(standin.origin);
  }
} finally {
  standin.child.kill("SIGTERM");
}
