// A long document in the browser against the stand-in: the page draws only the text near the view,
// and find, a jump to a far match, a decision far down the text and the sidebar's scroll to a mark
// still land where they should, before detection (plain layout) and in the review.
import type { Page } from "playwright-core";
import { beforeAll, describe, expect, it } from "vitest";
import { screenshotPath, standinSuite } from "./harness";

const suite = standinSuite();
const { browser } = suite;

const LINES = 3000;
const NAMES = ["Anna Schmidt", "Klaus Weber", "Greta Wolf", "Jonas Becker", "Lena Fischer"];
const TEXT = Array.from(
  { length: LINES },
  (_, i) => `Vorgang ${String(i).padStart(5, "0")} betrifft ${NAMES[i % NAMES.length]}, Kontakt post${i}@beispiel.org; bitte heute ablegen.`,
).join("\n");

beforeAll(async () => {
  // The onboarding tour would cover the text: marked as seen, as after a first run.
  await suite.standin.putSetting("onboarding_completed", "true");
});

async function loadedPage(): Promise<Page> {
  const page = await (await browser.newContext()).newPage();
  await page.goto(`${suite.standin.origin}/`);
  // Set as a paste would set it: typing a third of a megabyte through fill() takes longer than a test.
  await page.getByRole("textbox", { name: "Paste or type text here..." }).evaluate((box: HTMLTextAreaElement, text) => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(box, text);
    box.dispatchEvent(new Event("input", { bubbles: true }));
  }, TEXT);
  await page.getByRole("button", { name: "Load Text" }).click();
  await page.getByRole("button", { name: "Detect PII" }).waitFor();
  return page;
}

async function find(page: Page, query: string): Promise<void> {
  await page.locator("body").click({ position: { x: 5, y: 5 } });
  await page.keyboard.press("Control+f");
  await page.getByRole("textbox", { name: "Find in document" }).fill(query);
}

const status = (page: Page) => page.getByRole("search").getByRole("status").textContent();

/**
 * Where the find highlights `name` stand: the current match's text, the 13 characters from its
 * start in its text node, whether it lies inside the scrolling text's box, and the other painted
 * matches with the farthest of them from that box (in box heights).
 */
function painted(page: Page, name: string) {
  return page.evaluate((highlight) => {
    const current = [...((CSS.highlights.get(`${highlight}-current`) ?? new Set()) as Set<Range>)][0];
    const others = [...((CSS.highlights.get(highlight) ?? new Set()) as Set<Range>)];
    const scroller = document.querySelector("[data-text-block]")!.closest(".overflow-y-auto")!.getBoundingClientRect();
    const box = current?.getBoundingClientRect();
    const distance = (range: Range) => {
      const rect = range.getBoundingClientRect();
      return Math.max(0, scroller.top - rect.bottom, rect.top - scroller.bottom) / scroller.height;
    };
    return {
      current: current?.toString() ?? "",
      from: current ? current.startContainer.textContent!.slice(current.startOffset, current.startOffset + 13) : "",
      inView: !!box && box.top >= scroller.top && box.bottom <= scroller.bottom,
      others: others.length,
      farthest: Math.max(0, ...others.map(distance)),
    };
  }, name);
}

describe("a long document", () => {
  it("before detection, paints the matches near the view and goes to the last one at the far end", async () => {
    const page = await loadedPage();
    await find(page, "Vorgang");
    await expect.poll(() => status(page), { timeout: 10_000 }).toBe(`1 / ${LINES}`);
    await expect.poll(async () => (await painted(page, "quelda-search-idle")).inView, { timeout: 10_000 }).toBe(true);
    const atTop = await painted(page, "quelda-search-idle");
    expect(atTop.from).toBe("Vorgang 00000");
    expect(atTop.others).toBeGreaterThan(0);
    expect(atTop.others).toBeLessThan(LINES - 1);

    await page.getByRole("textbox", { name: "Find in document" }).press("Shift+Enter");
    await expect.poll(() => status(page)).toBe(`${LINES} / ${LINES}`);
    await expect.poll(async () => (await painted(page, "quelda-search-idle")).inView, { timeout: 10_000 }).toBe(true);
    const atEnd = await painted(page, "quelda-search-idle");
    expect(atEnd.from).toBe(`Vorgang 0${LINES - 1}`);
    expect(atEnd.others).toBeGreaterThan(0);
    // What is painted is what can be seen: no match far from the view.
    expect(atEnd.farthest).toBeLessThan(3);
  });

  it("in the review, finds a far match, decides on its mark, and keeps the decision when the text returns", async () => {
    const page = await loadedPage();
    await page.getByRole("button", { name: "Detect PII" }).click();
    await page.getByText(/PII detections found/).waitFor({ timeout: 60_000 });
    // Decisions wait for the stored list, which replaces the streamed marks.
    await expect.poll(() => page.locator('mark[data-detection-id^="local-"]').count(), { timeout: 30_000 }).toBe(0);
    // The page holds the text near the view, not all of it.
    expect(await page.locator("[data-paragraph-index]").count()).toBeLessThan(LINES / 4);

    const target = "post2890@beispiel.org";
    await find(page, target);
    await expect.poll(() => status(page), { timeout: 10_000 }).toBe("1 / 1");
    await expect.poll(async () => (await painted(page, "quelda-search")).inView, { timeout: 10_000 }).toBe(true);
    expect((await painted(page, "quelda-search")).current).toBe(target);
    await page.getByRole("textbox", { name: "Find in document" }).press("Escape");

    const mark = page.locator("mark").filter({ hasText: target });
    await mark.click();
    await page.getByRole("dialog").getByRole("button", { name: "Confirm" }).click();
    await expect.poll(() => mark.getAttribute("data-pii-status"), { timeout: 10_000 }).toBe("confirmed");
    await page.screenshot({ path: screenshotPath("long-text-far-decision") });

    // Back at the top the far mark leaves the page; found again, it comes back confirmed.
    await page.evaluate(() => (document.querySelector("[data-text-block]")!.closest(".overflow-y-auto")!.scrollTop = 0));
    await expect.poll(() => mark.count(), { timeout: 10_000 }).toBe(0);
    await find(page, target);
    await expect.poll(() => mark.getAttribute("data-pii-status"), { timeout: 10_000 }).toBe("confirmed");
    await expect.poll(async () => (await painted(page, "quelda-search")).inView, { timeout: 10_000 }).toBe(true);
    await page.getByRole("textbox", { name: "Find in document" }).press("Escape");

    // The sidebar's last entry scrolls the text to a mark that was not in the page.
    const last = `post${LINES - 1}@beispiel.org`;
    expect(await page.locator("mark").filter({ hasText: last }).count()).toBe(0);
    await page.getByTestId("review-sidebar-list").evaluate((list) => (list.scrollTop = list.scrollHeight));
    await page.getByTestId("review-sidebar-list").getByRole("button", { name: last }).click();
    await expect
      .poll(
        () =>
          page.evaluate((text) => {
            const found = [...document.querySelectorAll("mark")].find((element) => element.textContent === text);
            const scroller = document.querySelector("[data-text-block]")!.closest(".overflow-y-auto")!.getBoundingClientRect();
            const box = found?.getBoundingClientRect();
            return !!box && box.top >= scroller.top && box.bottom <= scroller.bottom;
          }, last),
        { timeout: 10_000 },
      )
      .toBe(true);
  });
});
