// A first start with missing models in Chromium: the download screen lists them, streams the
// download, can be cancelled, recovers from a failed model with Retry, and can be skipped.
// The stand-in simulates the models; one of them fails on its first attempt.
import type { Page, Route } from "playwright-core";
import { describe, expect, it } from "vitest";
import de from "../src/i18n/locales/de.json";
import en from "../src/i18n/locales/en.json";
import { screenshotPath, standinSuite } from "./harness";

const suite = standinSuite(["--models-missing", "--download-step-ms", "100", "--fail-model-download", "gliner2-multi"]);
const { browser } = suite;

async function openApp(options: Parameters<typeof browser.newContext>[0] = {}): Promise<Page> {
  const page = await (await browser.newContext(options)).newPage();
  await page.goto(`${suite.standin.origin}/`);
  return page;
}

const mainView = (page: Page) => page.getByRole("tab", { name: "Anonymize", exact: true });

describe("model download screen", () => {
  // First, while every model is still missing.
  it("lists the missing models with their sizes and can be skipped", async () => {
    const page = await openApp();
    await page.getByRole("heading", { name: "Download AI Models" }).waitFor();
    await page.getByText("Total download: ~6.0 GB").waitFor();
    const rows = await page.getByRole("listitem").allInnerTexts();
    expect(rows.map((row) => row.replace(/\s+/g, " ").trim())).toEqual([
      "Semantic Analysis (German) 1.5 GB",
      "Semantic Analysis (English) 420 MB",
      "Semantic Analysis (Multilingual) 780 MB",
      "Context Verification 2.4 GB",
      "Context Verification (compact fallback) 800 MB",
      "Text Recognition (OCR) 120 MB",
    ]);
    await page.screenshot({ path: screenshotPath("model-download-light-en") });
    await page.getByRole("button", { name: "Skip for now" }).click();
    await mainView(page).waitFor();

    // The language is the backend's setting once it is loaded.
    await suite.standin.putSetting("ui_language", "de");
    const german = await openApp({ locale: "de-DE", colorScheme: "dark" });
    // Sizes are written as the interface language writes numbers.
    await german.getByText("Gesamter Download: ~6,0 GB").waitFor();
    await german.getByRole("listitem").filter({ hasText: "1,5 GB" }).first().waitFor();
    await german.getByRole("heading", { name: "KI-Modelle herunterladen" }).waitFor();
    await german.screenshot({ path: screenshotPath("model-download-dark-de") });
  });

  it("can be skipped while its own look at the models gets no answer", async () => {
    const page = await (await browser.newContext()).newPage();
    // The start-up's look at the models is answered; the screen's own, asked next, never is.
    let looks = 0;
    await page.route("**/api/models/status", async (route) => {
      looks += 1;
      if (looks === 1) return route.fallback();
      await new Promise(() => undefined);
    });
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("heading", { name: "Download AI Models" }).waitFor();
    await expect.poll(() => looks).toBe(2);
    await page.getByRole("button", { name: "Skip for now" }).click();
    await mainView(page).waitFor();
  });

  it("streams the download, cancels it, and retries a failed model until all are present", async () => {
    const page = await openApp();
    await page.getByRole("button", { name: "Download Models" }).click();
    await page.getByText(/^Downloading\.\.\. \d+%$/).first().waitFor();
    await page.getByText(/^\d of 6 models$/).waitFor();
    await page.screenshot({ path: screenshotPath("model-download-progress") });
    const present = page.getByRole("listitem").filter({ hasText: "Downloaded" });
    await present.first().waitFor();
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.getByRole("button", { name: "Download Models" }).waitFor();
    expect(await page.getByText(/Downloading/).count()).toBe(0);
    // What the cancelled attempt fetched is on disk and shows so, and the total is what is left.
    await present.first().waitFor();
    expect(await page.getByText("Total download: ~6.0 GB").count()).toBe(0);

    await page.getByRole("button", { name: "Download Models" }).click();
    // Models finish one after another while the stream runs (the first may have been finished
    // before the cancel, and is then not fetched again).
    await page.getByText(/^[2-5] of 6 models$/).waitFor();
    await page.getByRole("alert").getByText("Some models failed to download. You can retry or skip for now.").waitFor();
    const failed = page.getByRole("listitem").filter({ hasText: "Download failed" });
    expect(await failed.allInnerTexts()).toEqual([expect.stringContaining("Semantic Analysis (Multilingual)")]);
    await page.screenshot({ path: screenshotPath("model-download-failed") });

    // The retry counts the five models in place from its first moment (its stream is held back).
    let releaseRetry!: () => void;
    const retryHeld = new Promise<void>((resolve) => (releaseRetry = resolve));
    await page.route("**/api/models/download", async (route) => {
      await retryHeld;
      await route.fallback();
    });
    await page.getByRole("button", { name: "Retry" }).click();
    await page.getByText("5 of 6 models", { exact: true }).waitFor();
    expect(await present.count()).toBe(5);
    // The completion stands for a second only, so it is watched for on every change of the page
    // rather than looked for now and then (a busy machine stretches the looks apart).
    await page.evaluate(() => {
      const shown = () => [...document.querySelectorAll("h1")].some((h) => h.textContent?.trim() === "All models downloaded!");
      const w = window as unknown as { completionSeen?: boolean };
      new MutationObserver(() => (w.completionSeen ||= shown())).observe(document.body, {
        childList: true,
        subtree: true,
        characterData: true,
      });
    });
    releaseRetry();
    await page.waitForFunction(() => (window as unknown as { completionSeen?: boolean }).completionSeen === true);
    await mainView(page).waitFor();

    // Every model is in place now: a fresh page goes straight to the main view.
    const next = await openApp();
    await mainView(next).waitFor();
    expect(await next.getByRole("heading", { name: "Download AI Models" }).count()).toBe(0);
  });
});

// A stand-in of its own: the downloads opened here must not fetch models for the tests above.
describe("model download screen with a slow or bodiless backend", () => {
  const slow = standinSuite(["--models-missing", "--download-step-ms", "200"]);

  async function openSlow(options: Parameters<typeof browser.newContext>[0] = {}): Promise<Page> {
    const page = await (await slow.browser.newContext(options)).newPage();
    await page.goto(`${slow.standin.origin}/`);
    await page.getByRole("button", { name: "Download Models" }).waitFor();
    return page;
  }

  /** Holds every status request from now on until released; notes the page's download requests. */
  async function slowStatus(page: Page) {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    let held = 0;
    await page.route("**/api/models/status", async (route: Route) => {
      held += 1;
      await gate;
      await route.continue().catch(() => undefined);
    });
    let answered = 0;
    page.on("requestfinished", (request) => {
      if (request.url().endsWith("/api/models/status")) answered += 1;
    });
    const downloads: string[] = [];
    page.on("request", (request) => {
      if (request.method() === "POST" && request.url().endsWith("/api/models/download")) downloads.push(request.url());
    });
    return {
      downloads,
      /** Lets every held status through and waits until the page has each answer. */
      async release() {
        const asked = held;
        release();
        await expect.poll(() => answered, { timeout: 10_000 }).toBeGreaterThanOrEqual(asked);
      },
    };
  }

  it("shows the download at once on Download Models and Retry, and opens none after Skip", async () => {
    const page = await openSlow();
    const status = await slowStatus(page);
    let refused = false;
    await page.route("**/api/models/download", (route) => {
      if (refused) return route.fallback();
      refused = true;
      return route.fulfill({ status: 507, json: { detail: "Disk full" } });
    });

    // The refusal shows while the status is held: the click opened the download without waiting for it.
    await page.getByRole("button", { name: "Download Models" }).click();
    // The backend's reason is its own English; the screen says what failed in the person's language.
    await page.getByRole("alert").getByText("Download failed").waitFor();
    await page.getByRole("button", { name: "Retry" }).click();
    // The status of both clicks is still on its way: the screen follows the download regardless.
    await page.getByRole("button", { name: "Cancel" }).waitFor();
    await page.getByText(/^[0-6] of 6 models$/).waitFor();
    expect(await page.getByRole("alert").count()).toBe(0);

    await page.getByRole("button", { name: "Skip for now" }).click();
    await mainView(page).waitFor();
    expect(status.downloads).toHaveLength(2);
    await status.release();
    await page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
    expect(status.downloads).toHaveLength(2);
    await mainView(page).waitFor();
  });

  it.each([
    { answer: "a 204", reply: { status: 204 }, language: "en", t: en },
    { answer: "an empty stream", reply: { status: 200, contentType: "text/event-stream", body: "" }, language: "en", t: en },
    { answer: "a 204", reply: { status: 204 }, language: "de", t: de },
  ])("takes $answer to the download for a failure ($language)", async ({ reply, language, t }) => {
    await slow.standin.putSetting("ui_language", language);
    const page = await (await slow.browser.newContext({ locale: language === "de" ? "de-DE" : "en-US" })).newPage();
    await page.goto(`${slow.standin.origin}/`);
    await page.route("**/api/models/download", (route) => route.fulfill(reply));
    await page.getByRole("button", { name: t.onboarding.downloadButton }).click();
    await page.getByRole("alert").getByText(t.onboarding.noResponseBody, { exact: true }).waitFor();
    await page.getByRole("button", { name: t.onboarding.retryDownload }).waitFor();
    expect(await page.getByRole("button", { name: t.onboarding.cancelDownload }).count()).toBe(0);
  });
});
