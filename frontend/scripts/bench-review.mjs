#!/usr/bin/env node
// Review figures on a 1 MB document with 20,000 detections: confirm click to repaint, slider
// steps, the sidebar list built afresh, and a one-letter find. Run by hand,
// after `npm run build`:
//   node scripts/bench-review.mjs            in Debian's Chromium against the stand-in
//   node scripts/bench-review.mjs --shell    in the real shell window (needs QUELDA_SHELL_BIN,
//                                            QUELDA_BACKEND_BIN and an X display, e.g. xvfb-run)
import { readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { benchDocument } from "./benchPages.mjs";
import { startStandin } from "./benchStandin.mjs";

const probe = readFileSync(fileURLToPath(new URL("./review-bench-page.js", import.meta.url)), "utf8");

/** English, and the onboarding tour marked as seen, as after a first run. */
async function settings(origin, headers) {
  for (const change of [{ ui_language: "en" }, { onboarding_completed: "true" }]) {
    const response = await fetch(`${origin}/api/settings`, {
      method: "PUT",
      headers: { "Content-Type": "application/json", ...headers },
      body: JSON.stringify(change),
    });
    if (!response.ok) throw new Error(`settings answered ${response.status}`);
  }
}

/** A probe that has not answered within the bound failed (a page that stopped answering hangs no run). */
function bounded(promise, what, timeoutMs = 300_000) {
  let timer;
  const expired = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} gave no answer within ${timeoutMs / 1000} s`)), timeoutMs);
  });
  return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
}

async function runProbes(evaluate, load) {
  await evaluate(probe);
  const figures = {};
  const step = async (name, run) => {
    console.error(`${new Date().toISOString()} ${name}`);
    figures[name] = await bounded(run(), name);
  };
  await step("load", () => load(benchDocument()));
  for (const name of ["confirm", "slider", "sidebar", "find"]) await step(name, () => evaluate(`window.__reviewBench.${name}()`));
  return figures;
}

async function inChromium() {
  const { chromium } = await import("playwright-core");
  const standin = await startStandin();
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-sync"],
  });
  try {
    await settings(standin.origin, {});
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    // In a browser the tour's mark lives in the page's storage, not in the settings.
    await context.addInitScript(() => localStorage.setItem("quelda_tour_done", "true"));
    const page = await context.newPage();
    await page.goto(`${standin.origin}/`);
    await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
    page.on("crash", () => console.error("the page crashed"));
    try {
      return await runProbes(
        (expression) => page.evaluate(expression),
        (text) => page.evaluate((value) => window.__reviewBench.load(value), text),
      );
    } catch (error) {
      const shot = join(tmpdir(), "bench-review-failure.png");
      await page.screenshot({ path: shot }).catch(() => undefined);
      console.error(`screenshot of the page at the failure: ${shot}`);
      throw error;
    }
  } finally {
    await browser.close();
    standin.child.kill("SIGTERM");
  }
}

async function inShell() {
  const { launchShell, retryUntil } = await import("../../e2e/support/shell-driver.mjs");
  const shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN, timeoutMs: 180_000 });
  try {
    await shell.page.waitForSelector("[role=tab]", { timeoutMs: 120_000 });
    const port = await shell.page.eval("window.__QUELDA__.invoke('get_backend_port')");
    const token = await shell.page.eval("window.__QUELDA__.invoke('get_api_token')");
    await settings(`http://127.0.0.1:${port}`, { "X-Quelda-Token": token });
    await shell.page.eval("(document.documentElement.setAttribute('data-before-reload', ''), setTimeout(() => location.reload(), 0), true)");
    await retryUntil(
      async () => ((await shell.page.eval("!document.documentElement.hasAttribute('data-before-reload') && !!document.querySelector('[role=tab]')").catch(() => false)) ? true : undefined),
      120_000,
      "the reloaded main view",
    );
    const evaluate = (expression) => shell.page.eval(expression);
    return await runProbes(evaluate, (text) => evaluate(`window.__reviewBench.load(${JSON.stringify(text)})`));
  } finally {
    await shell.close();
  }
}

const figures = process.argv.includes("--shell") ? await inShell() : await inChromium();
const round = (value) => (typeof value === "number" ? Math.round(value * 10) / 10 : value);
console.log(JSON.stringify(figures, (_, value) => round(value), 2));
