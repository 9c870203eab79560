// The pieces every end-to-end test uses: the stand-in backend serving the built front end, and
// Debian's Chromium driven through playwright-core. No browser is ever downloaded.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium, type Browser as PlaywrightBrowser, type BrowserContext, type Page, type Route } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, inject } from "vitest";

export const distDir = fileURLToPath(new URL("../dist/", import.meta.url));
export const artifactsDir = fileURLToPath(new URL("../../test-artifacts/frontend/", import.meta.url));

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export interface Standin {
  origin: string;
  port: number;
  putSetting(key: string, value: unknown): Promise<void>;
  /** One JSON call to the stand-in's API, as a test sets up or checks state behind the page's back. */
  api<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
  stop(): Promise<void>;
}

/**
 * Starts a fresh stand-in (all state in memory) and waits for its listening line. `env` is added
 * to the test's own environment (QUELDA_DATA_DIR keeps its crash-report marker out of the home).
 */
export async function startStandin(extraArgs: string[] = [], env: Record<string, string> = {}): Promise<Standin> {
  const child: ChildProcess = spawn(
    inject("standinBackend"),
    ["serve", "--host", "127.0.0.1", "--port", "0", "--frontend-dir", distDir, ...extraArgs],
    { stdio: ["ignore", "pipe", "inherit"], env: { ...process.env, ...env } },
  );
  const port = await new Promise<number>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("stand-in did not start within 30 s")), 30_000);
    child.once("exit", (code) => reject(new Error(`stand-in exited with ${code}`)));
    createInterface({ input: child.stdout! }).on("line", (line) => {
      const match = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(line);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
  });
  const origin = `http://127.0.0.1:${port}`;
  return {
    origin,
    port,
    async putSetting(key, value) {
      const response = await fetch(`${origin}/api/settings`, {
        method: "PUT",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ [key]: value }),
      });
      if (!response.ok) throw new Error(`PUT ${key} answered ${response.status}`);
    },
    async api<T>(method: string, path: string, body?: unknown): Promise<T> {
      const response = await fetch(`${origin}/api${path}`, {
        method,
        headers: { "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      if (!response.ok) throw new Error(`${method} ${path} answered ${response.status}`);
      return (await response.json()) as T;
    },
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once("exit", () => resolve());
        child.kill("SIGTERM");
      }),
  };
}

export interface ContextOptions {
  locale?: string;
  colorScheme?: "light" | "dark";
  /** The onboarding tour covers the first main view; only tests of the tour want to see it. */
  showTour?: boolean;
  /** Lets the page read and write the clipboard, for tests of copying. */
  clipboard?: boolean;
}

export interface Browser {
  newContext(options?: ContextOptions): Promise<BrowserContext>;
  closeContexts(): Promise<void>;
  close(): Promise<void>;
}

/**
 * One Chromium per test file, started on a fresh profile folder of its own; each context is an
 * isolated session, so storage never leaks between tests.
 */
export function chromiumBrowser(): Browser {
  let browser: Promise<PlaywrightBrowser> | undefined;
  const contexts: BrowserContext[] = [];
  const launched = () =>
    (browser ??= chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS }));
  return {
    async newContext(options = {}) {
      const context = await (await launched()).newContext({
        locale: options.locale ?? "en-US",
        colorScheme: options.colorScheme ?? "light",
        viewport: { width: 1280, height: 800 },
      });
      // In a browser the tour's mark lives in the page's storage (in the shell it is a setting).
      if (!options.showTour) await context.addInitScript(() => localStorage.setItem("quelda_tour_done", "true"));
      if (options.clipboard) await context.grantPermissions(["clipboard-read", "clipboard-write"]);
      contexts.push(context);
      return context;
    },
    async closeContexts() {
      for (const context of contexts.splice(0)) await context.close();
    },
    async close() {
      await this.closeContexts();
      if (browser) await (await browser).close();
    },
  };
}

export function screenshotPath(name: string): string {
  mkdirSync(artifactsDir, { recursive: true });
  return join(artifactsDir, `${name}.png`);
}

/**
 * Selects the first occurrence of `text` in the review's text as a mouse would, ending with the
 * mouseup the review listens for.
 */
export async function selectText(page: Page, text: string): Promise<void> {
  await page.evaluate((wanted) => {
    // A windowed text holds its drawn paragraphs in blocks: all of them are walked.
    const first = document.querySelector("[data-paragraph-index]")!;
    const walker = document.createTreeWalker(first.closest("[data-text-block]")?.parentElement ?? first.parentElement!, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.textContent!.indexOf(wanted);
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + wanted.length);
      getSelection()!.removeAllRanges();
      getSelection()!.addRange(range);
      node.parentElement!.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
      return;
    }
    throw new Error(`"${wanted}" is not in the text`);
  }, text);
}

export interface Held {
  /** Resolves once the page has sent the request. */
  asked: Promise<void>;
  /** Lets the request go on to the stand-in. */
  release: () => void;
}

/**
 * Holds the first request of that method to a matching URL until released; later ones pass. With
 * `part` "answer" the request reaches the stand-in at once and its answer is held back from the page.
 */
export async function hold(page: Page, url: RegExp, method = "GET", part: "request" | "answer" = "request"): Promise<Held> {
  let release!: () => void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  let seen!: () => void;
  const asked = new Promise<void>((resolve) => (seen = resolve));
  let taken = false;
  await page.route(url, async (route: Route) => {
    if (taken || route.request().method() !== method) return route.fallback();
    taken = true;
    const response = part === "answer" ? await route.fetch() : null;
    seen();
    await gate;
    await (response ? route.fulfill({ response }) : route.continue()).catch(() => undefined);
  });
  return { asked, release };
}

/** Lets the first request of that method to a matching URL reach the stand-in, and holds its answer back. */
export function holdAnswer(page: Page, url: RegExp, method: string): Promise<Held> {
  return hold(page, url, method, "answer");
}

export interface StandinSuite {
  readonly browser: Browser;
  /** The file's stand-in, started before its first test. */
  readonly standin: Standin;
}

/**
 * The usual frame of a test file: one stand-in and one Chromium for the whole file, the interface
 * in English before each test, every browser context closed after it.
 */
export function standinSuite(extraArgs: string[] = [], env: Record<string, string> = {}): StandinSuite {
  const browser = chromiumBrowser();
  let standin: Standin | undefined;
  beforeAll(async () => {
    standin = await startStandin(extraArgs, env);
  });
  afterAll(async () => {
    await browser.close();
    await standin?.stop();
  });
  beforeEach(async () => {
    await standin!.putSetting("ui_language", "en");
  });
  afterEach(async () => {
    await browser.closeContexts();
  });
  return {
    browser,
    get standin() {
      if (!standin) throw new Error("the stand-in starts before the first test");
      return standin;
    },
  };
}
