// The Anonymize tab in the browser against the stand-in: the ways a document comes in, and a
// detection run that streams, can be cancelled, and gives way to the next.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { screenshotPath, standinSuite } from "./harness";

const suite = standinSuite();
const { browser } = suite;
const files = mkdtempSync(join(tmpdir(), "quelda-intake-"));

const LETTER = "Sehr geehrte Frau Anna Schmidt,\nbitte rufen Sie +49 30 12345678 an.\nMit freundlichen Grüßen\nMax Mustermann";

async function detectTrial(trial: { event_delay_ms?: number; failures?: unknown[]; cut_after_events?: number }): Promise<void> {
  const response = await fetch(`${suite.standin.origin}/api/test/detect-trial`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(trial),
  });
  if (!response.ok) throw new Error(`detect-trial answered ${response.status}`);
}

beforeEach(async () => {
  await detectTrial({});
});

/** The sample is offered only while the project holds no document. */
async function emptyDefaultProject(): Promise<void> {
  const listing = await fetch(`${suite.standin.origin}/api/projects/default/documents`);
  for (const { id } of (await listing.json()) as { id: string }[]) {
    await fetch(`${suite.standin.origin}/api/documents/${id}`, { method: "DELETE" });
  }
}

async function openPage(options: { locale?: string; colorScheme?: "light" | "dark" } = {}): Promise<Page> {
  const page = await (await browser.newContext(options)).newPage();
  await page.goto(`${suite.standin.origin}/`);
  return page;
}

async function pasteLetter(page: Page, text = LETTER): Promise<void> {
  await page.getByRole("textbox", { name: "Paste or type text here..." }).fill(text);
  await page.getByRole("button", { name: "Load Text" }).click();
  await page.getByRole("button", { name: "Detect PII" }).waitFor();
}

describe("intake", () => {
  it("loads pasted text with its count, and detection fills the review", async () => {
    const page = await openPage();
    const area = page.getByRole("textbox", { name: "Paste or type text here..." });
    await area.fill(`  ${LETTER}\n\n`);
    expect(await page.getByText(`${LETTER.length + 4} characters`).isVisible()).toBe(true);
    await page.screenshot({ path: screenshotPath("workspace-intake-light-en") });
    await page.getByRole("button", { name: "Load Text" }).click();
    await page.getByRole("button", { name: "Detect PII" }).waitFor();
    expect(await page.getByText(`${LETTER.length.toLocaleString("en")} characters`).isVisible()).toBe(true);
    await page.screenshot({ path: screenshotPath("workspace-plain-light-en") });

    await page.getByRole("button", { name: "Detect PII" }).click();
    await page.getByRole("button", { name: "Re-detect" }).first().waitFor();
    await page.locator(".quelda-highlight").first().waitFor();
    const marked = await page.locator(".quelda-highlight").allTextContents();
    expect(marked).toEqual(expect.arrayContaining(["Anna Schmidt", "+49 30 12345678", "Max Mustermann"]));
    await page.screenshot({ path: screenshotPath("workspace-review-light-en") });
  });

  it.each([
    ["en", "en-US", "Try a sample document", "Baker Street"],
    ["de", "de-DE", "Beispieldokument ausprobieren", "Sehr geehrter Herr Mustermann"],
  ])("loads the sample in the interface's language (%s)", async (language, locale, button, expected) => {
    await suite.standin.putSetting("ui_language", language);
    await emptyDefaultProject();
    const page = await openPage({ locale, colorScheme: language === "de" ? "dark" : "light" });
    await page.getByRole("button", { name: button }).click();
    await page.getByText(expected).first().waitFor();
    await page.screenshot({ path: screenshotPath(`workspace-sample-${language}`) });
  });

  it("opens a text file through the file input, and refuses an image before sending it", async () => {
    const letter = join(files, "brief.txt");
    writeFileSync(letter, LETTER);
    const image = join(files, "photo.png");
    writeFileSync(image, Buffer.from([0x89, 0x50, 0x4e, 0x47]));
    const page = await openPage();
    const uploads: string[] = [];
    page.on("request", (request) => request.url().includes("/documents/upload") && uploads.push(request.url()));

    const choose = async (path: string) => {
      const chooser = page.waitForEvent("filechooser");
      await page.getByRole("button", { name: "Open File" }).click();
      await (await chooser).setFiles(path);
    };
    await choose(image);
    await page.getByText("Unsupported file type: photo.png").waitFor();
    expect(uploads).toEqual([]);
    expect(await page.locator('input[type="file"]').getAttribute("accept")).toBe(".txt,.csv,.rtf,.odt,.xlsx,.pdf,.docx,.eml,.msg");

    // The request event reaches the test after the page may already show the name: the answer comes
    // after the request, so once it is here the request has been counted.
    const answered = page.waitForResponse((response) => response.url().includes("/documents/upload"));
    await choose(letter);
    await answered;
    await page.getByText("brief.txt").waitFor();
    expect(uploads).toHaveLength(1);
  });
});

describe("toasts beside the intake", () => {
  interface Box {
    left: number;
    top: number;
    right: number;
    bottom: number;
  }
  const overlaps = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

  /** Drops a file the intake refuses, which stacks its error toast. */
  async function dropRefused(page: Page, fileName: string): Promise<void> {
    await page.locator("textarea").dispatchEvent("drop", {
      dataTransfer: await page.evaluateHandle((name) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File(["x"], name, { type: "application/x-msdownload" }));
        return transfer;
      }, fileName),
    });
  }

  const LAYOUTS = [
    { documents: false, language: "en", locale: "en-US", colorScheme: "light", loadText: "Load Text", hint: "crash reports" },
    { documents: true, language: "de", locale: "de-DE", colorScheme: "dark", loadText: "Text laden", hint: "Absturzberichte" },
    { documents: true, language: "en", locale: "en-US", colorScheme: "light", loadText: "Load Text", hint: "crash reports" },
    { documents: false, language: "de", locale: "de-DE", colorScheme: "dark", loadText: "Text laden", hint: "Absturzberichte" },
  ] as const;
  const CASES = LAYOUTS.flatMap((layout) =>
    [[1280, 800], [1024, 768]].map(([width, height]) => ({ ...layout, width, height })),
  );

  it.each(CASES)(
    "cover no control at $width×$height (documents listed: $documents, $language)",
    async ({ documents, language, locale, colorScheme, loadText, hint, width, height }) => {
      await emptyDefaultProject();
      if (documents) await suite.standin.api("POST", "/documents/paste", { text: LETTER, project_id: "default", filename: "brief.txt" });
      await suite.standin.putSetting("ui_language", language);
      // The one-time hint: a notice of 15 s with a button, the longest toast there is.
      await suite.standin.putSetting("onboarding_completed", "true");
      await suite.standin.putSetting("crash_hint_shown", "false");
      const context = await browser.newContext({ locale, colorScheme });
      const page = await context.newPage();
      await page.setViewportSize({ width, height });
      await page.goto(`${suite.standin.origin}/`);
      const toasts = page.locator("[data-sonner-toast]");
      await toasts.filter({ hasText: hint }).waitFor();
      if (documents) await page.getByText("brief.txt").waitFor();
      await dropRefused(page, "setup.exe");
      await dropRefused(page, "disk.bin");
      await toasts.filter({ hasText: "disk.bin" }).waitFor();

      // The stack once it has come to rest, with every control the page shows outside it.
      const measure = () =>
        page.evaluate(() => {
          const box = (element: Element) => {
            const { left, top, right, bottom } = element.getBoundingClientRect();
            return { left, top, right, bottom };
          };
          const shown = [...document.querySelectorAll("[data-sonner-toast]")];
          const controls = [...document.querySelectorAll("button, textarea, input, select, a[href], [role=tab], [role=button]")]
            .filter((control) => !control.closest("[data-sonner-toaster]"))
            .map((control) => ({ name: control.getAttribute("aria-label") ?? control.textContent ?? "", box: box(control) }))
            .filter(({ box: b }) => b.right > b.left && b.bottom > b.top && b.bottom > 0 && b.top < innerHeight);
          return {
            resting: shown.every((toast) => toast.getAnimations({ subtree: true }).length === 0),
            toasts: shown.map((toast) => ({ box: box(toast), textWidth: toast.querySelector("[data-content]")!.getBoundingClientRect().width })),
            controls,
          };
        });
      let layout = await measure();
      await expect.poll(async () => {
        layout = await measure();
        return layout.resting && layout.toasts.length >= 2;
      }, { timeout: 15_000 }).toBe(true);

      const covered = layout.controls.filter(({ box }) => layout.toasts.some((toast) => overlaps(toast.box, box)));
      expect(covered.map(({ name }) => name)).toEqual([]);
      for (const { box, textWidth } of layout.toasts) {
        // Whole in the window, with room for its text beside the icon rather than beside a button.
        expect(box.left).toBeGreaterThanOrEqual(0);
        expect(box.right).toBeLessThanOrEqual(width);
        expect(box.top).toBeGreaterThanOrEqual(0);
        expect(textWidth).toBeGreaterThanOrEqual(200);
      }

      // The button takes a click where it stands, at each end (a disabled one would let the point through).
      await page.locator("textarea").first().fill("Anna");
      const button = (await page.getByRole("button", { name: loadText }).boundingBox())!;
      for (const x of [button.x + 4, button.x + button.width - 4]) {
        const atPoint = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest("button")?.textContent, {
          x,
          y: button.y + button.height / 2,
        });
        expect(atPoint).toBe(loadText);
      }
      await page.screenshot({ path: screenshotPath(`intake-toasts-${width}-${documents ? "listed" : "empty"}-${language}`) });
    },
  );

  it("keep their own width over a document, where no column needs the room", async () => {
    const page = await openPage();
    await pasteLetter(page);
    await detectTrial({ event_delay_ms: 400 });
    await page.getByRole("button", { name: "Detect PII" }).click();
    await page.getByRole("button", { name: "Cancel" }).click();
    const toast = page.locator("[data-sonner-toast]").filter({ hasText: "Detection cancelled." });
    await toast.waitFor();
    expect(await toast.evaluate((shown) => shown.getBoundingClientRect().width)).toBe(356);
  });
});

describe("a detection run", () => {
  it("shows highlights while it streams, then completes without re-wrapping the text", async () => {
    const page = await openPage();
    // The narrowest window the shell allows, where the text fills its column.
    await page.setViewportSize({ width: 1024, height: 720 });
    await pasteLetter(page);
    await detectTrial({ event_delay_ms: 300 });
    await page.getByRole("button", { name: "Detect PII" }).click();
    await page.locator(".quelda-highlight").first().waitFor();
    // Still streaming: the run can be cancelled and the sidebar's rows wait for completion.
    expect(await page.getByRole("button", { name: "Cancel" }).isVisible()).toBe(true);
    expect(await page.getByRole("status").filter({ hasText: /Semantic analysis|Precision scan|Preparing/ }).count()).toBeGreaterThan(0);
    const sidebarRows = page.getByText(/^\d+ items? visible$/);
    expect(await sidebarRows.count()).toBe(0);
    const text = page.locator("[data-text-block]").first();
    const streaming = await text.boundingBox();
    await page.screenshot({ path: screenshotPath("workspace-streaming-light-en") });
    await page.getByRole("button", { name: "Re-detect" }).first().waitFor();
    expect(await page.getByRole("button", { name: "Cancel" }).count()).toBe(0);
    // The text is as wide as it was while streaming: completion (the anonymize bar, the sidebar's
    // column, the stored list) does not wrap its lines anew.
    await sidebarRows.waitFor();
    expect((await text.boundingBox())?.width).toBe(streaming?.width);
  });

  // At 1280×800 the toolbar's line is full in English and nearly so in German.
  it.each([
    ["en", ["Paste or type text here...", "Load Text", "Detect PII", "Accept", "Cancel"], "You can decide once the results are saved."],
    ["de", ["Text hier einfügen oder eingeben...", "Text laden", "PII erkennen", "Akzeptieren", "Abbrechen"], "Entscheiden können Sie, sobald die Ergebnisse gespeichert sind."],
  ] as const)("shows the whole hint beside the greyed Accept while it streams (%s)", async (language, [paste, load, detect, accept, cancel], hint) => {
    await suite.standin.putSetting("ui_language", language);
    try {
      const page = await openPage();
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.getByRole("textbox", { name: paste }).fill(LETTER);
      await page.getByRole("button", { name: load }).click();
      await detectTrial({ event_delay_ms: 1500 });
      await page.getByRole("button", { name: detect }).click();
      const shown = page.getByRole("toolbar").getByText(hint, { exact: true });
      await shown.waitFor();
      expect(await page.getByRole("button", { name: accept, exact: true }).isDisabled()).toBe(true);
      const clipped = await shown.evaluate((element) => element.scrollWidth > element.clientWidth || element.scrollHeight > element.clientHeight);
      // Measured while the run still streams.
      expect(await page.getByRole("button", { name: cancel }).isVisible()).toBe(true);
      expect(clipped).toBe(false);
      await page.screenshot({ path: screenshotPath(`workspace-streaming-hint-${language}`) });
    } finally {
      await suite.standin.putSetting("ui_language", "en");
    }
  });

  it("is cancelled with a notice and leaves the plain document", async () => {
    const page = await openPage();
    await pasteLetter(page);
    await detectTrial({ event_delay_ms: 400 });
    await page.getByRole("button", { name: "Detect PII" }).click();
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.getByText("Detection cancelled.").waitFor();
    await page.getByRole("button", { name: "Detect PII" }).waitFor();
    expect(await page.locator(".quelda-highlight").count()).toBe(0);
  });

  it("ends as interrupted when the stream stops early", async () => {
    const page = await openPage();
    await pasteLetter(page);
    await detectTrial({ cut_after_events: 3 });
    await page.getByRole("button", { name: "Detect PII" }).click();
    await page.getByRole("alert").filter({ hasText: "Detection was interrupted before it finished. Please try again." }).waitFor();
  });

  it("gives way to the next document's run after the leave question", async () => {
    const page = await openPage();
    page.on("dialog", (dialog) => void dialog.accept());
    await pasteLetter(page);
    await detectTrial({ event_delay_ms: 400 });
    await page.getByRole("button", { name: "Detect PII" }).click();
    await page.getByRole("button", { name: "Cancel" }).waitFor();
    await page.getByRole("button", { name: "New", exact: true }).click();
    await detectTrial({});
    await pasteLetter(page, "Kontakt: emily.johnson@example.com");
    await page.getByRole("button", { name: "Detect PII" }).click();
    await page.getByRole("button", { name: "Re-detect" }).first().waitFor();
    // Nothing of the abandoned run reaches the new document's review.
    expect(await page.locator(".quelda-highlight").allTextContents()).toEqual(["emily.johnson@example.com"]);
    expect(await page.getByRole("alert").count()).toBe(0);
  });
});
