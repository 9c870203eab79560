// A document of records without line breaks, as exported tables and copied web text give: one line
// of a few hundred kilobytes. The page draws it block by block like any long text; the cuts
// between blocks fall at the only blanks, inside the names, so every cut splits a name that the
// find bar and the review still treat as one.
import type { Page } from "playwright-core";
import { beforeAll, describe, expect, it } from "vitest";
import { standinSuite } from "./harness";

const suite = standinSuite();
const { browser } = suite;

const NAME = "Greta Wolf";
const RECORDS = 3000;
const TEXT = Array.from({ length: RECORDS }, (_, i) => `Vorgang/${String(i).padStart(5, "0")}/betrifft/${NAME};Kontakt:post${i}@beispiel.org;`).join("");

beforeAll(async () => {
  await suite.standin.putSetting("onboarding_completed", "true");
});

async function loadedPage(): Promise<Page> {
  const page = await (await browser.newContext()).newPage();
  // A completed run brings its first highlight into view a moment later, smoothly: a test that
  // scrolls before that is carried back to the top. The page's calls are counted to wait for it.
  await page.addInitScript(() => {
    const counted = window as unknown as { highlightScrolls: number };
    counted.highlightScrolls = 0;
    const scrollIntoView = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = function (this: Element, ...args: Parameters<Element["scrollIntoView"]>) {
      if (this.matches(".quelda-highlight")) counted.highlightScrolls += 1;
      return scrollIntoView.apply(this, args);
    };
  });
  await page.goto(`${suite.standin.origin}/`);
  await page.getByRole("textbox", { name: "Paste or type text here..." }).evaluate((box: HTMLTextAreaElement, text) => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(box, text);
    box.dispatchEvent(new Event("input", { bubbles: true }));
  }, TEXT);
  await page.getByRole("button", { name: "Load Text" }).click();
  await page.getByRole("button", { name: "Detect PII" }).waitFor();
  return page;
}

/** Runs detection, and waits for its stored list and for the view to come to rest on its first highlight. */
async function detect(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Detect PII" }).click();
  await page.getByText(/PII detections found/).waitFor({ timeout: 60_000 });
  await expect.poll(() => page.locator('mark[data-detection-id^="local-"]').count(), { timeout: 30_000 }).toBe(0);
  await expect.poll(() => page.evaluate(() => (window as unknown as { highlightScrolls: number }).highlightScrolls), { timeout: 10_000 }).toBeGreaterThan(0);
  // The first highlight stands in the first line: the smooth scroll ends at the top.
  await expect.poll(() => page.locator("[data-text-block]").first().evaluate((block) => block.closest(".overflow-y-auto")!.scrollTop), { timeout: 10_000 }).toBe(0);
}

/** The text the page holds in its blocks, and the blocks that end inside a name. */
function drawn(page: Page) {
  return page.evaluate((name) => {
    const blocks = [...document.querySelectorAll<HTMLElement>("[data-text-block]")].map((block) => block.textContent ?? "");
    return { text: blocks.join(""), endingInName: blocks.filter((block) => block.endsWith(`${name.split(" ")[0]} `)).length };
  }, NAME);
}

/** Scrolls the end of the first block to the middle of the view, so that the block after it is drawn too. */
async function showFirstCut(page: Page): Promise<void> {
  await page.evaluate(() => {
    const block = document.querySelector("[data-text-block]")!;
    const scroller = block.closest(".overflow-y-auto")!;
    scroller.scrollTop += block.getBoundingClientRect().bottom - scroller.getBoundingClientRect().top - scroller.clientHeight / 2;
  });
  await expect.poll(() => page.locator("[data-text-block]").count(), { timeout: 10_000 }).toBeGreaterThan(1);
}

/** The texts of the painted find matches that run from one block into the next. */
function paintedAcrossBlocks(page: Page, highlight: string) {
  return page.evaluate((name) => {
    const blockOf = (node: Node) => (node instanceof Element ? node : node.parentElement)!.closest("[data-text-block]");
    return [name, `${name}-current`]
      .flatMap((key) => [...((CSS.highlights.get(key) ?? new Set()) as Set<Range>)])
      .filter((range) => blockOf(range.startContainer) !== blockOf(range.endContainer))
      .map((range) => range.toString());
  }, highlight);
}

describe("a document on one line", () => {
  it("is drawn in blocks, and a find match across a cut is painted whole, before detection and in the review", async () => {
    const page = await loadedPage();
    const plain = await drawn(page);
    expect(plain.text.length).toBeLessThan(TEXT.length / 4);
    expect(TEXT.startsWith(plain.text)).toBe(true);
    expect(plain.endingInName).toBeGreaterThan(0);

    await page.locator("body").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+f");
    await page.getByRole("textbox", { name: "Find in document" }).fill(NAME);
    await expect.poll(() => page.getByRole("search").getByRole("status").textContent(), { timeout: 10_000 }).toBe(`1 / ${RECORDS}`);
    await showFirstCut(page);
    await expect.poll(() => paintedAcrossBlocks(page, "quelda-search-idle"), { timeout: 10_000 }).toEqual([NAME]);
    await page.getByRole("textbox", { name: "Find in document" }).press("Escape");

    await detect(page);
    expect((await drawn(page)).text.length).toBeLessThan(TEXT.length / 4);
    await page.keyboard.press("Control+f");
    await page.getByRole("textbox", { name: "Find in document" }).fill(NAME);
    await showFirstCut(page);
    await expect.poll(() => paintedAcrossBlocks(page, "quelda-search"), { timeout: 10_000 }).toEqual([NAME]);
  });

  it("shows a name across a cut as one detection: either part opens its card, and a decision reaches both", async () => {
    const page = await loadedPage();
    await detect(page);
    await showFirstCut(page);

    // A detection drawn in two paragraphs: the two halves of a name on either side of a cut.
    const split = await page.evaluate(() => {
      const paragraphsOf = new Map<string, Set<string>>();
      for (const mark of document.querySelectorAll<HTMLElement>("mark[data-detection-id]")) {
        const id = mark.dataset.detectionId!;
        if (!paragraphsOf.has(id)) paragraphsOf.set(id, new Set());
        paragraphsOf.get(id)!.add(mark.closest("[data-paragraph-index]")!.getAttribute("data-paragraph-index")!);
      }
      return [...paragraphsOf].find(([, paragraphs]) => paragraphs.size === 2)?.[0] ?? null;
    });
    expect(split).not.toBeNull();
    const parts = page.locator(`mark[data-detection-id="${split}"]`);
    expect(await parts.allTextContents()).toEqual([NAME.split(" ")[0] + " ", NAME.split(" ")[1]]);

    await parts.nth(1).click();
    await page.getByRole("dialog").getByRole("button", { name: "Confirm" }).click();
    await expect.poll(() => parts.evaluateAll((marks) => marks.map((mark) => mark.getAttribute("data-pii-status"))), { timeout: 10_000 }).toEqual([
      "confirmed",
      "confirmed",
    ]);

    // The preview shows the name as its placeholder once, in the part where the name begins.
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "hidden" });
    await page.getByRole("button", { name: "Original", exact: true }).click();
    await expect.poll(() => parts.allTextContents(), { timeout: 10_000 }).toEqual([expect.stringMatching(/^\[PERSON_\d+\]$/)]);
  });
});
