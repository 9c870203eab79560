// A long document in the browser against the stand-in: the page draws only the text near the view,
// and find, a jump to a far match, a decision far down the text and the sidebar's scroll to a mark
// still land where they should, before detection (plain layout) and in the review.
import type { Page } from "playwright-core";
import { beforeAll, describe, expect, it } from "vitest";
import { screenshotPath, selectText, standinSuite } from "./harness";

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

const ENGLISH = { paste: "Paste or type text here...", load: "Load Text", detect: "Detect PII", found: /PII detections found/, find: "Find in document" };
const GERMAN = { paste: "Text hier einfügen oder eingeben...", load: "Text laden", detect: "PII erkennen", found: /PII-Erkennungen .*gefunden/, find: "Im Dokument suchen" };

async function loadedPage(labels = ENGLISH): Promise<Page> {
  const page = await (await browser.newContext()).newPage();
  await page.goto(`${suite.standin.origin}/`);
  // Set as a paste would set it: typing a third of a megabyte through fill() takes longer than a test.
  await page.getByRole("textbox", { name: labels.paste }).evaluate((box: HTMLTextAreaElement, text) => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(box, text);
    box.dispatchEvent(new Event("input", { bubbles: true }));
  }, TEXT);
  await page.getByRole("button", { name: labels.load }).click();
  await page.getByRole("button", { name: labels.detect }).waitFor();
  return page;
}

/** Runs detection and waits for the stored list, which replaces the streamed marks: decisions wait for it. */
async function reviewed(page: Page, labels = ENGLISH): Promise<void> {
  await page.getByRole("button", { name: labels.detect }).click();
  await page.getByText(labels.found).waitFor({ timeout: 60_000 });
  await expect.poll(() => page.locator('mark[data-detection-id^="local-"]').count(), { timeout: 30_000 }).toBe(0);
}

async function find(page: Page, query: string, labels = ENGLISH): Promise<void> {
  await page.locator("body").click({ position: { x: 5, y: 5 } });
  await page.keyboard.press("Control+f");
  await page.getByRole("textbox", { name: labels.find }).fill(query);
}

const status = (page: Page) => page.getByRole("search").getByRole("status").textContent();

/**
 * The sidebar's rows whose content does not fit the box the list placed them in (the list knows
 * their heights without measuring them): such a row would run into the next one. Their texts.
 */
function overflowingRows(page: Page) {
  return page.getByTestId("review-sidebar-list").evaluate((list) =>
    [...list.querySelectorAll<HTMLElement>("[data-index]")]
      .filter((row) => row.firstElementChild!.getBoundingClientRect().height > row.getBoundingClientRect().height + 0.5)
      .map((row) => row.textContent),
  );
}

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
    await reviewed(page);
    // The page holds the text near the view, not all of it, and every line drawn, in the view and
    // in the margin around it, has its address marked.
    expect(await page.locator("[data-paragraph-index]").count()).toBeLessThan(LINES / 4);
    await expect
      .poll(() => page.evaluate(() => [...document.querySelectorAll("[data-paragraph-index]")].filter((line) => !line.querySelector("mark")).length), { timeout: 10_000 })
      .toBe(0);
    await page.getByTestId("review-sidebar-list").locator("[data-index]").first().waitFor();
    expect(await overflowingRows(page)).toEqual([]);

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

  it("brings the active sidebar row's mark back into view when the row is chosen again", async () => {
    const page = await loadedPage();
    await reviewed(page);
    const last = `post${LINES - 1}@beispiel.org`;
    const markInView = () =>
      page.evaluate((text) => {
        const found = [...document.querySelectorAll("mark")].find((element) => element.textContent === text);
        const scroller = document.querySelector("[data-text-block]")!.closest(".overflow-y-auto")!.getBoundingClientRect();
        const box = found?.getBoundingClientRect();
        return !!box && box.top >= scroller.top && box.bottom <= scroller.bottom;
      }, last);
    const list = page.getByTestId("review-sidebar-list");
    await list.evaluate((element) => (element.scrollTop = element.scrollHeight));
    const row = list.getByRole("button", { name: last });
    await row.click();
    await expect.poll(markInView, { timeout: 10_000 }).toBe(true);

    // The person reads on at the top; the row is still the active one.
    await page.evaluate(() => (document.querySelector("[data-text-block]")!.closest(".overflow-y-auto")!.scrollTop = 0));
    await expect.poll(markInView, { timeout: 10_000 }).toBe(false);
    await row.click();
    await expect.poll(markInView, { timeout: 10_000 }).toBe(true);
  });

  it("leaves the first lines free under the find bar: a mark at the end of the first line opens its card", async () => {
    const page = await loadedPage();
    await reviewed(page);
    await find(page, "Vorgang");
    await expect.poll(() => status(page), { timeout: 10_000 }).toBe(`1 / ${LINES}`);
    const bar = (await page.getByRole("search").boundingBox())!;
    const first = (await page.locator("[data-paragraph-index]").first().boundingBox())!;
    expect(first.y).toBeGreaterThanOrEqual(bar.y + bar.height);
    // Playwright's click waits for the mark to take the press: one under the bar never would.
    await page.locator("mark").filter({ hasText: "post0@beispiel.org" }).click({ timeout: 5_000 });
    await page.getByRole("dialog").getByRole("button", { name: "Confirm" }).waitFor();
  });

  it("keeps a mark's card beside the mark and in the window as the text scrolls, and Escape gives the focus back", async () => {
    const page = await loadedPage();
    await reviewed(page);
    // Whether the card stands beside its mark (not over it, not away from it) and inside the window.
    const placement = () =>
      page.evaluate(() => {
        const card = document.querySelector("[data-anchored-card][data-placed] [role=dialog]")?.getBoundingClientRect();
        const mark = document.querySelector("mark[data-card-test]")?.getBoundingClientRect();
        if (!card || !mark) return null;
        const gap = card.top >= mark.top ? card.top - mark.bottom : mark.top - card.bottom;
        // Boxes stand on fractions of a pixel; the card keeps 4 px from its mark.
        return { beside: Math.abs(gap - 4) <= 1, inWindow: card.top >= 0 && card.left >= 0 && card.bottom <= innerHeight && card.right <= innerWidth };
      });
    const beside = { beside: true, inWindow: true };
    // The text scrolls under the open card a little, and far enough to take the mark up under the
    // header, where no card fits above it any more.
    for (const { scroll, toWindowTop } of [
      { scroll: "a little", toWindowTop: null },
      { scroll: "up under the header", toWindowTop: 40 },
    ]) {
      const tagged = await page.evaluate(() => {
        for (const old of document.querySelectorAll("[data-card-test]")) old.removeAttribute("data-card-test");
        const box = document.querySelector("[data-text-block]")!.closest(".overflow-y-auto")!.getBoundingClientRect();
        const middle = box.top + box.height / 2;
        const mark = [...document.querySelectorAll<HTMLElement>('mark[data-pii-status="pending"]')].find((m) => m.getBoundingClientRect().top > middle);
        mark?.setAttribute("data-card-test", "");
        return !!mark;
      });
      expect(tagged, scroll).toBe(true);
      const mark = page.locator("mark[data-card-test]");
      await mark.click();
      await expect.poll(placement, { timeout: 10_000 }).toEqual(beside);

      await mark.evaluate((element, target) => {
        const scroller = element.closest(".overflow-y-auto")!;
        scroller.scrollTop += target === null ? 30 : element.getBoundingClientRect().top - target;
      }, toWindowTop);
      await expect.poll(placement, { timeout: 10_000 }).toEqual(beside);

      await page.keyboard.press("Escape");
      await expect.poll(() => page.getByRole("dialog").count(), { timeout: 10_000 }).toBe(0);
      await expect.poll(() => mark.evaluate((element) => element === document.activeElement), { timeout: 10_000 }).toBe(true);
    }
  });

  it("keeps the review's counts right after a decision far down, a mark by hand and a bulk accept, in German", async () => {
    await suite.standin.putSetting("ui_language", "de");
    const page = await loadedPage(GERMAN);
    await reviewed(page, GERMAN);
    const bar = page.getByText(/PII-Erkennungen? bereit/).locator("..");
    const acceptMenu = page.getByRole("button", { name: "Akzeptieren" });
    const stored = async () => {
      const [document] = await suite.standin.api<{ id: string }[]>("GET", "/projects/default/documents");
      return suite.standin.api<{ status: string; confidence: number }[]>("GET", `/documents/${document!.id}/detections`);
    };
    // The anonymize bar and the accept menu against the backend's own list, at the threshold shown (50 %).
    const expectCountsOfBackend = async () => {
      const list = await stored();
      const confirmed = list.filter((d) => d.status === "confirmed").length;
      const pending = list.filter((d) => d.status === "pending");
      const ready = pending.filter((d) => d.confidence >= 0.5).length;
      const detail = confirmed > 0 ? ` (${confirmed} bestätigt, ${ready} ausstehend)` : "";
      await expect.poll(() => bar.textContent(), { timeout: 10_000 }).toBe(`${confirmed + ready} PII-Erkennungen bereit${detail}`);
      await acceptMenu.click();
      if (pending.length > 0) await page.getByRole("menuitem", { name: `Alle akzeptieren (${pending.length})` }).waitFor();
      else await page.getByRole("menuitem", { name: "Auf ausstehend zurücksetzen" }).waitFor();
      expect(await page.getByRole("menuitem", { name: /^Alle akzeptieren/ }).count()).toBe(pending.length > 0 ? 1 : 0);
      await page.keyboard.press("Escape");
    };
    expect(await page.getByRole("slider", { name: "Konfidenzschwelle" }).getAttribute("aria-valuenow")).toBe("0.5");
    await expectCountsOfBackend();

    const target = "post2890@beispiel.org";
    await find(page, target, GERMAN);
    await expect.poll(() => status(page), { timeout: 10_000 }).toBe("1 / 1");
    await page.getByRole("textbox", { name: GERMAN.find }).press("Escape");
    const mark = page.locator("mark").filter({ hasText: target });
    await mark.click();
    await page.getByRole("dialog").getByRole("button", { name: "Bestätigen" }).click();
    await expect.poll(() => mark.getAttribute("data-pii-status"), { timeout: 10_000 }).toBe("confirmed");
    await expectCountsOfBackend();

    await selectText(page, "Vorgang 02890");
    const card = page.getByRole("dialog", { name: "Als PII markieren" });
    await card.getByRole("combobox").click();
    await page.getByRole("option", { name: "Aktenzeichen", exact: true }).click();
    await card.getByRole("button", { name: "Als PII markieren" }).click();
    await page.locator("mark").filter({ hasText: "Vorgang 02890" }).waitFor();
    await expectCountsOfBackend();

    await acceptMenu.click();
    await page.getByRole("menuitem", { name: /^Alle akzeptieren/ }).click();
    await expect.poll(async () => (await stored()).some((d) => d.status === "pending"), { timeout: 10_000 }).toBe(false);
    await expectCountsOfBackend();
    // Every row now carries the confirmed badge, the one marked by hand its source too.
    await page.getByTestId("review-sidebar-list").getByText("✓").first().waitFor();
    expect(await overflowingRows(page)).toEqual([]);
    await page.screenshot({ path: screenshotPath("long-text-counts-de") });
    // Four rounds against the backend's list of thousands: the bound only stops a hang.
  }, 120_000);
});
