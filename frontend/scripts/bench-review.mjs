#!/usr/bin/env node
// Review figures on a 1 MB document with 20,000 detections: confirm click to repaint, slider
// steps, the review layout with its sidebar mounted afresh, and a one-letter find. Run by hand,
// after `npm run build`:
//   node scripts/bench-review.mjs            in Debian's Chromium against the stand-in
//   node scripts/bench-review.mjs --shell    in the real shell window (needs QUELDA_SHELL_BIN,
//                                            QUELDA_BACKEND_BIN and an X display, e.g. xvfb-run)
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const distDir = fileURLToPath(new URL("../dist/", import.meta.url));
const standinDir = fileURLToPath(new URL("../../standin-backend/", import.meta.url));
const probe = readFileSync(fileURLToPath(new URL("./review-bench-page.js", import.meta.url)), "utf8");

/** 10,000 lines of about 105 characters, each with one name (a few hundred entities) and one unique address. */
export function benchDocument() {
  const first = ["Anna", "Thomas", "Maria", "Michael", "Julia", "Andreas", "Stefan", "Sabine", "Peter", "Klaus", "Petra", "Monika", "Lukas", "Lena", "Felix", "Laura", "Jonas", "Sophie", "Paul", "Emma", "John", "Emily", "James", "Mary", "Robert", "David", "Linda", "Oliver", "George", "Alice"];
  const last = ["Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schulz", "Hoffmann", "Koch", "Richter", "Klein", "Wolf", "Braun", "Smith", "Johnson", "Brown", "Jones", "Miller", "Davis", "Wilson", "Taylor", "Moore", "Clark"];
  const lines = [];
  for (let i = 0; i < 10_000; i += 1) {
    const name = `${first[i % first.length]} ${last[(i * 7) % last.length]}`;
    lines.push(`Vorgang ${String(i).padStart(5, "0")} betrifft ${name}, Kontakt post${i}@beispiel.org; bitte den Antrag heute noch ablegen.`);
  }
  return lines.join("\n");
}

function standinExecutable() {
  if (process.env.QUELDA_STANDIN_BACKEND) return process.env.QUELDA_STANDIN_BACKEND;
  if (!existsSync(join(standinDir, "node_modules"))) execFileSync("npm", ["ci", "--no-audit", "--no-fund"], { cwd: standinDir, stdio: "inherit" });
  const out = join(mkdtempSync(join(tmpdir(), "quelda-bench-")), "quelda-backend");
  execFileSync(process.execPath, [join(standinDir, "build.mjs"), "--out", out], { stdio: "inherit" });
  return out;
}

async function startStandin() {
  const child = spawn(standinExecutable(), ["serve", "--host", "127.0.0.1", "--port", "0", "--frontend-dir", distDir], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const port = await new Promise((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`stand-in exited with ${code}`)));
    createInterface({ input: child.stdout }).on("line", (line) => {
      const match = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(line);
      if (match) resolve(Number(match[1]));
    });
  });
  return { child, origin: `http://127.0.0.1:${port}` };
}

async function runProbes(evaluate, load) {
  await evaluate(probe);
  const figures = {};
  figures.load = await load(benchDocument());
  figures.confirm = await evaluate("window.__reviewBench.confirm()");
  figures.slider = await evaluate("window.__reviewBench.slider()");
  figures.sidebar = await evaluate("window.__reviewBench.sidebar()");
  figures.find = await evaluate("window.__reviewBench.find()");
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
    const page = await (await browser.newContext({ viewport: { width: 1440, height: 900 } })).newPage();
    await page.goto(`${standin.origin}/`);
    await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
    page.on("crash", () => console.error("the page crashed"));
    return await runProbes(
      (expression) => page.evaluate(expression),
      (text) => page.evaluate((value) => window.__reviewBench.load(value), text),
    );
  } finally {
    await browser.close();
    standin.child.kill("SIGTERM");
  }
}

async function inShell() {
  const { launchShell } = await import("../../e2e/support/shell-driver.mjs");
  const shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN, timeoutMs: 180_000 });
  try {
    await shell.page.waitForSelector("[role=tab]", { timeoutMs: 120_000 });
    const evaluate = (expression) => shell.page.eval(expression);
    return await runProbes(evaluate, (text) => evaluate(`window.__reviewBench.load(${JSON.stringify(text)})`));
  } finally {
    await shell.close();
  }
}

const figures = process.argv.includes("--shell") ? await inShell() : await inChromium();
const round = (value) => (typeof value === "number" ? Math.round(value * 10) / 10 : value);
console.log(JSON.stringify(figures, (_, value) => round(value), 2));
