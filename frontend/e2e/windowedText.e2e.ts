// A long text, of which every view draws only the lines near the view, behaves as text: select-all
// and copy give all of it, a drag that scrolls keeps where it began, find paints what it counts
// after each redraw, and one mark's card is open at a time.
import type { Locator, Page } from "playwright-core";
import { beforeAll, describe, expect, it } from "vitest";
import { selectText, standinSuite } from "./harness";

const suite = standinSuite();
const { browser } = suite;

const LINES = 3000;
const NAMES = ["Anna Schmidt", "Klaus Weber", "Greta Wolf"];
// Windows line ends, an emoji of two code units, a decomposed umlaut: offsets in code units must
// still meet the backend's, and the copy must hold every character as it came.
const TEXT = Array.from(
  { length: LINES },
  (_, i) => `Vorgang ${String(i).padStart(5, "0")} betrifft ${NAMES[i % NAMES.length]} 📎 in Mu\u0308nchen, post${i}@beispiel.org.`,
).join("\r\n");

beforeAll(async () => {
  await suite.standin.putSetting("onboarding_completed", "true");
});

/** The text opened as a file: a text box would turn its line ends into line feeds. */
async function loadedPage(): Promise<Page> {
  const page = await (await browser.newContext({ clipboard: true })).newPage();
  await page.goto(`${suite.standin.origin}/`);
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Open File" }).click();
  await (await chooser).setFiles({ name: "vorgaenge.txt", mimeType: "text/plain", buffer: Buffer.from(TEXT) });
  await page.getByRole("button", { name: "Detect PII" }).waitFor();
  return page;
}

async function reviewed(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Detect PII" }).click();
  await page.getByText(/PII detections found/).waitFor({ timeout: 60_000 });
  await expect.poll(() => page.locator('mark[data-detection-id^="local-"]').count(), { timeout: 30_000 }).toBe(0);
}

/** The scrolling box of the text that holds `inner` (a drawn line of it). */
const scrollerOf = (inner: Locator) => inner.locator("xpath=ancestor::*[contains(@class, 'overflow-y-auto') or contains(@class, 'overflow-auto')][1]");

async function clipboard(page: Page, copy: () => Promise<void>): Promise<string> {
  await page.evaluate(() => navigator.clipboard.writeText("(nothing copied)"));
  await copy();
  return page.evaluate(() => navigator.clipboard.readText());
}

/** Ctrl+A and Ctrl+C after a press on a blank spot of the text right of `line` (no mark there). */
async function selectAllAndCopy(page: Page, line: Locator): Promise<string> {
  const box = (await line.boundingBox())!;
  await page.mouse.click(box.x + box.width - 4, box.y + 4);
  return clipboard(page, async () => {
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Control+c");
  });
}

describe("a long text in its windowed views", () => {
  it("copies the whole text from each view after select-all, as the Copy buttons do", async () => {
    const page = await loadedPage();
    expect(await page.locator("[data-text-block]").count()).toBeLessThan(LINES / 16);
    expect(await selectAllAndCopy(page, page.locator("[data-text-block]").first()), "plain layout").toBe(TEXT);

    await reviewed(page);
    expect(await page.locator("[data-paragraph-index]").count()).toBeLessThan(LINES / 4);
    expect(await selectAllAndCopy(page, page.locator('[data-paragraph-index="1"]')), "review").toBe(TEXT);

    await page.getByRole("button", { name: "Anonymize", exact: true }).click();
    await page.getByRole("button", { name: "Copy for LLM" }).waitFor();
    const result = page.locator("[data-placeholder-text] pre").first();
    const copiedByButton = await clipboard(page, async () => {
      await page.getByRole("button", { name: "Copy", exact: true }).click();
      await page.getByText("Copied anonymized text to clipboard").waitFor();
    });
    expect(copiedByButton.split("\r\n")).toHaveLength(LINES);
    expect(await page.locator("[data-placeholder-text] pre").count()).toBeLessThan(LINES / 40);
    expect(await selectAllAndCopy(page, result), "anonymized result").toBe(copiedByButton);

    // The anonymized text as the model's reply: restored, it is the text loaded (the paste box
    // gives its line ends as line feeds).
    await page.getByRole("tab", { name: "De-Anonymize", exact: true }).click();
    await page.getByRole("textbox", { name: "Paste text" }).evaluate((box: HTMLTextAreaElement, text) => {
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(box, text);
      box.dispatchEvent(new Event("input", { bubbles: true }));
    }, copiedByButton);
    await page.getByRole("button", { name: "De-Anonymize" }).click();
    const restored = page.getByRole("region", { name: "Restored (original data)" });
    await restored.locator("[data-index]").first().waitFor();
    const restoredByButton = await clipboard(page, async () => {
      await page.getByRole("button", { name: "Copy Result" }).click();
      await page.getByText("Copied to clipboard").waitFor();
    });
    expect(restoredByButton).toBe(TEXT.replaceAll("\r\n", "\n"));
    expect(await restored.locator("[data-index]").count()).toBeLessThan(LINES / 40);
    expect(await selectAllAndCopy(page, restored.locator("[data-index]").first()), "restored column").toBe(restoredByButton);
  });

  it("keeps a drag's start while the view scrolls far, and offers that selection in a card inside the window", async () => {
    const page = await loadedPage();
    await reviewed(page);
    const start = (await page.locator('[data-paragraph-index="2"]').boundingBox())!;
    await page.mouse.move(start.x + 1, start.y + start.height / 2);
    await page.mouse.down();
    await page.mouse.move(start.x + 60, start.y + start.height / 2 + 30, { steps: 4 });
    const scroller = scrollerOf(page.locator('[data-paragraph-index="2"]'));
    // The wheel scrolls the text under the held button, as a drag past the edge does.
    await expect
      .poll(
        async () => {
          await page.mouse.wheel(0, 4000);
          return scroller.evaluate((element) => element.scrollTop);
        },
        { timeout: 30_000 },
      )
      .toBeGreaterThan(40_000);
    // The view's lines are drawn where the pointer is, and the drag ends there.
    await expect.poll(() => page.evaluate(([x, y]) => !!document.elementFromPoint(x!, y!)?.closest("[data-paragraph-index]"), [start.x + 60, start.y + 200]), { timeout: 10_000 }).toBe(true);
    await page.mouse.move(start.x + 60, start.y + 200, { steps: 4 });
    await page.mouse.up();

    const card = page.getByRole("dialog", { name: "Mark as PII" });
    const offered = (await card.textContent())!;
    expect(offered.startsWith("“Vorgang 00002 betrifft")).toBe(true);
    const box = (await card.boundingBox())!;
    const window = page.viewportSize()!;
    expect(box.y >= 0 && box.x >= 0 && box.y + box.height <= window.height && box.x + box.width <= window.width).toBe(true);

    const copied = await clipboard(page, () => page.keyboard.press("Control+c"));
    expect(copied.startsWith("Vorgang 00002 betrifft")).toBe(true);
    expect(TEXT.includes(copied)).toBe(true);
    expect(copied.split("\r\n").length).toBeGreaterThan(1000);
  });

  it("paints exactly the matches of the current text after the run completes, a decision, a mark by hand and a far scroll", async () => {
    const page = await loadedPage();
    const query = "Greta Wolf";
    await page.locator("body").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+f");
    await page.getByRole("textbox", { name: "Find in document" }).fill(query);
    await expect.poll(() => page.getByRole("search").getByRole("status").textContent(), { timeout: 10_000 }).toBe(`1 / ${LINES / 3}`);
    /** What each painted range covers now; a range on text the page dropped reads as gone. */
    const painted = () =>
      page.evaluate(() =>
        ["quelda-search", "quelda-search-current"].flatMap((name) =>
          [...((CSS.highlights.get(name) ?? new Set()) as Set<Range>)].map((range) => (range.startContainer.isConnected && range.endContainer.isConnected ? range.toString() : "(gone)")),
        ),
      );
    const onlyMatches = async (after: string) =>
      expect.poll(async () => {
        const texts = await painted();
        return texts.length > 0 && texts.every((text) => text === query) ? "the matches" : texts.filter((text) => text !== query).slice(0, 3).join(" | ") || "nothing";
      }, { timeout: 10_000, message: after }).toBe("the matches");

    await page.getByRole("button", { name: "Detect PII" }).click();
    await page.getByText(/PII detections found/).waitFor({ timeout: 60_000 });
    await expect.poll(() => page.locator('mark[data-detection-id^="local-"]').count(), { timeout: 30_000 }).toBe(0);
    await onlyMatches("the run's completion");

    await page.locator("mark").filter({ hasText: "post2@beispiel.org" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Confirm" }).click();
    await expect.poll(() => page.locator("mark").filter({ hasText: "post2@beispiel.org" }).getAttribute("data-pii-status")).toBe("confirmed");
    await onlyMatches("a decision");

    // Marked by hand right before a match, the line is cut anew.
    await selectText(page, "00005 betrifft");
    await page.getByRole("dialog", { name: "Mark as PII" }).getByRole("button", { name: "Mark as PII" }).click();
    await expect.poll(() => page.locator("mark").filter({ hasText: "00005 betrifft" }).count(), { timeout: 10_000 }).toBe(1);
    await onlyMatches("a mark by hand");

    await scrollerOf(page.locator('[data-paragraph-index="1"]')).evaluate((element) => (element.scrollTop = element.scrollHeight / 2));
    await onlyMatches("a far scroll");
  });

  it("opens one mark's card at a time across the text; Escape and a press outside close it", async () => {
    const page = await loadedPage();
    await reviewed(page);
    const cards = page.locator("[data-anchored-card]");
    // Each mark clicked stands clear of the card open before it.
    for (const line of [1, 18, 2]) {
      const mark = page.locator(`[data-paragraph-index="${line}"] mark`).filter({ hasText: `post${line}@` });
      await mark.click();
      await expect.poll(() => cards.count(), { timeout: 10_000 }).toBe(1);
      expect(await cards.getByRole("dialog").getByText(`post${line}@beispiel.org`, { exact: true }).count()).toBe(1);
    }
    await page.keyboard.press("Escape");
    await expect.poll(() => cards.count(), { timeout: 10_000 }).toBe(0);

    await page.locator('[data-paragraph-index="3"] mark').filter({ hasText: "post3@" }).click();
    await expect.poll(() => cards.count(), { timeout: 10_000 }).toBe(1);
    const blank = (await page.locator('[data-paragraph-index="12"]').boundingBox())!;
    await page.mouse.click(blank.x + blank.width - 4, blank.y + 4);
    await expect.poll(() => cards.count(), { timeout: 10_000 }).toBe(0);
  });
});
