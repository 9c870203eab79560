// The document and the open page the benchmarks share: the app in Debian's Chromium against the
// stand-in, or in the real shell window, past the first-run state (English, onboarding tour seen).
import { startStandin } from "./benchStandin.mjs";

/**
 * 10,000 lines of about 105 characters (1 MB), each with one name (a few hundred entities) and one
 * unique address; with `lines` fewer, such as the 30 of a one-page letter.
 */
export function benchDocument(lineCount = 10_000) {
  const first = ["Anna", "Thomas", "Maria", "Michael", "Julia", "Andreas", "Stefan", "Sabine", "Peter", "Klaus", "Petra", "Monika", "Lukas", "Lena", "Felix", "Laura", "Jonas", "Sophie", "Paul", "Emma", "John", "Emily", "James", "Mary", "Robert", "David", "Linda", "Oliver", "George", "Alice"];
  const last = ["Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schulz", "Hoffmann", "Koch", "Richter", "Klein", "Wolf", "Braun", "Smith", "Johnson", "Brown", "Jones", "Miller", "Davis", "Wilson", "Taylor", "Moore", "Clark"];
  const lines = [];
  for (let i = 0; i < lineCount; i += 1) {
    const name = `${first[i % first.length]} ${last[(i * 7) % last.length]}`;
    lines.push(`Vorgang ${String(i).padStart(5, "0")} betrifft ${name}, Kontakt post${i}@beispiel.org; bitte den Antrag heute noch ablegen.`);
  }
  return lines.join("\n");
}

/** The same records as `benchDocument` without a line break: one line, as exported tables or copied web text give. */
export function oneLineDocument(lineCount) {
  return benchDocument(lineCount).replaceAll("\n", " ");
}

/**
 * The documents the benchmarks compare: what a figure costs on a letter and on a megabyte, and on
 * half a megabyte with line breaks and without.
 */
export const BENCH_DOCUMENTS = {
  letter: () => benchDocument(30),
  megabyte: () => benchDocument(),
  lines: () => benchDocument(5000),
  oneLine: () => oneLineDocument(5000),
};

/** How each document is headed in the tables. */
const HEADINGS = { letter: "letter", megabyte: "1 MB", lines: "0.5 MB", oneLine: "one line" };

/** `--docs letter,megabyte` (`defaults` otherwise): the documents to measure, by name. */
export function chosenDocuments(defaults = ["letter", "megabyte"]) {
  const at = process.argv.indexOf("--docs");
  const names = at >= 0 ? process.argv[at + 1].split(",") : defaults;
  for (const name of names) if (!BENCH_DOCUMENTS[name]) throw new Error(`no document "${name}": ${Object.keys(BENCH_DOCUMENTS).join(", ")}`);
  return names;
}

/**
 * The chosen figures side by side: for each, the first document's, the second's and their ratio,
 * as lines of a table. `figures` maps a label to a path into each document's results.
 */
export function comparison(results, figures, [first, second] = ["letter", "megabyte"]) {
  const at = (value, path) => path.split(".").reduce((node, key) => (node == null ? undefined : node[key]), value);
  const lines = [`${"figure".padEnd(44)} ${HEADINGS[first].padStart(8)} ${HEADINGS[second].padStart(8)}  ratio`];
  for (const [label, path] of Object.entries(figures)) {
    const one = at(results[first], path);
    const other = at(results[second], path);
    const shown = (value) => (typeof value === "number" ? value.toFixed(1) : "–").padStart(8);
    const ratio = typeof one === "number" && typeof other === "number" && one > 0 ? (other / one).toFixed(2) : "–";
    lines.push(`${label.padEnd(44)} ${shown(one)} ${shown(other)}  ${ratio}`);
  }
  return lines.join("\n");
}

/** English, and the onboarding tour marked as seen, as after a first run. */
async function settle(origin, headers) {
  for (const change of [{ ui_language: "en" }, { onboarding_completed: "true" }]) {
    const response = await fetch(`${origin}/api/settings`, {
      method: "PUT",
      headers: { "Content-Type": "application/json", ...headers },
      body: JSON.stringify(change),
    });
    if (!response.ok) throw new Error(`settings answered ${response.status}`);
  }
}

/**
 * A probe function as a script for the page (Chromium or the shell's web view), with the clock and
 * the waits every probe uses in its scope: `now()`, `frame()` (the next animation frame) and
 * `until(check, what, timeoutMs)`, which looks at `check` every `pollMs` until it gives a value.
 */
export function pageScript(probe, pollMs) {
  return `(() => {
  const now = () => performance.now();
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const until = (check, what, timeoutMs = 300000) =>
    new Promise((resolve, reject) => {
      const started = now();
      const poll = () => {
        const value = check();
        if (value) return resolve(value);
        if (now() - started > timeoutMs) return reject(new Error(\`timed out waiting for \${what}\`));
        setTimeout(poll, ${pollMs});
      };
      poll();
    });
  return (${probe.toString()})();
})()`;
}

/**
 * The main view in headless Chromium with the stand-in serving the built front end. Gives the
 * playwright page, the stand-in's origin and close().
 */
export async function openChromium() {
  const { chromium } = await import("playwright-core");
  const standin = await startStandin();
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-sync"],
  });
  const close = async () => {
    await browser.close();
    standin.child.kill("SIGTERM");
  };
  try {
    await settle(standin.origin, {});
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    // In a browser the tour's mark lives in the page's storage, not in the settings.
    await context.addInitScript(() => localStorage.setItem("quelda_tour_done", "true"));
    const page = await context.newPage();
    page.on("crash", () => console.error("the page crashed"));
    if (process.env.BENCH_CONSOLE) page.on("console", (m) => console.error(m.text()));
    await page.goto(`${standin.origin}/`);
    await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
    return { page, origin: standin.origin, close };
  } catch (error) {
    await close();
    throw error;
  }
}

/**
 * The main view in the real shell window (QUELDA_SHELL_BIN with QUELDA_BACKEND_BIN, on the X
 * display of the environment). Gives the launched shell (see e2e/support/shell-driver.mjs),
 * evaluate(expression) and close().
 */
export async function openShell() {
  const { launchShell, retryUntil } = await import("../../e2e/support/shell-driver.mjs");
  const shell = await launchShell({ backend: process.env.QUELDA_BACKEND_BIN, timeoutMs: 180_000 });
  try {
    await shell.page.waitForSelector("[role=tab]", { timeoutMs: 120_000 });
    const port = await shell.page.eval("window.__QUELDA__.invoke('get_backend_port')");
    const token = await shell.page.eval("window.__QUELDA__.invoke('get_api_token')");
    await settle(`http://127.0.0.1:${port}`, { "X-Quelda-Token": token });
    await shell.page.eval("(document.documentElement.setAttribute('data-before-reload', ''), setTimeout(() => location.reload(), 0), true)");
    await retryUntil(
      async () => ((await shell.page.eval("!document.documentElement.hasAttribute('data-before-reload') && !!document.querySelector('[role=tab]')").catch(() => false)) ? true : undefined),
      120_000,
      "the reloaded main view",
    );
    return { shell, evaluate: (expression) => shell.page.eval(expression), close: () => shell.close() };
  } catch (error) {
    await shell.close();
    throw error;
  }
}
