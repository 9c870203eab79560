// The review and find by keyboard: marks the filters hide are out of reach, and the find bar keeps
// its focus, its place beside the header's actions and its count honest.
import type { Locator, Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { screenshotPath, standinSuite } from "./harness";

const suite = standinSuite();
const { browser } = suite;

const FILLER = Array.from({ length: 150 }, (_, line) => `Zeile ${line + 1}: nichts Besonderes steht hier.`);
const TEXT = ["Anna Schmidt schrieb aus Berlin. Klaus war da, Greta Wolf auch.", ...FILLER, "Ende: Falkenhorst."].join("\n");

async function loaded(options: { colorScheme?: "light" | "dark" } = {}): Promise<Page> {
  const page = await (await browser.newContext(options)).newPage();
  await page.goto(`${suite.standin.origin}/`);
  await page.getByRole("textbox", { name: "Paste or type text here..." }).fill(TEXT);
  await page.getByRole("button", { name: "Load Text" }).click();
  await page.getByRole("button", { name: "Detect PII" }).waitFor();
  return page;
}

async function reviewed(options: { colorScheme?: "light" | "dark" } = {}): Promise<Page> {
  const page = await loaded(options);
  await page.getByRole("button", { name: "Detect PII" }).click();
  await page.getByText(/PII detections? found/).waitFor();
  await page.locator(".quelda-highlight").first().waitFor();
  return page;
}

function mark(page: Page, name: string | RegExp): Locator {
  return page.getByRole("button", { name }).and(page.locator("mark"));
}

/** Waits until no element of the page has scrolled for five frames (a smooth scroll has ended). */
function scrollSettled(page: Page): Promise<void> {
  return page.evaluate(async () => {
    const offsets = () => [...document.querySelectorAll<HTMLElement>("*")].map((element) => element.scrollTop).join(",");
    let last = offsets();
    for (let still = 0; still < 5; ) {
      await new Promise(requestAnimationFrame);
      const now = offsets();
      still = now === last ? still + 1 : 0;
      last = now;
    }
  });
}

const focusedLabel = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.tagName);

/** Whether a press at the middle of the element reaches it (or something inside it). */
function takesPressAtItsMiddle(element: Locator): Promise<boolean> {
  return element.evaluate((node) => {
    const box = node.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return hit !== null && node.contains(hit);
  });
}

describe("review by keyboard", () => {
  it("keeps marks hidden by type or threshold out of clicks, the Tab order and Enter", async () => {
    const page = await reviewed();
    const berlin = mark(page, /^LOCATION: Berlin/);
    const klaus = mark(page, /^PERSON: Klaus/);
    await page.getByRole("button", { name: "Types" }).click();
    await page.getByRole("menuitemcheckbox", { name: "Location" }).click();
    await page.keyboard.press("Escape");
    const slider = page.getByRole("slider", { name: "Confidence threshold" });
    await slider.focus();
    for (let step = 0; step < 3; step += 1) await page.keyboard.press("ArrowRight");
    await expect.poll(async () => (await klaus.getAttribute("class"))?.includes("hidden-by-threshold"), { timeout: 10_000 }).toBe(true);
    await expect.poll(async () => (await berlin.getAttribute("class"))?.includes("hidden-by-type"), { timeout: 10_000 }).toBe(true);

    expect(await takesPressAtItsMiddle(berlin)).toBe(false);
    expect(await takesPressAtItsMiddle(klaus)).toBe(false);

    await mark(page, /^PERSON: Anna Schmidt/).focus();
    await page.keyboard.press("Tab");
    expect(await focusedLabel(page)).toMatch(/^PERSON: Greta Wolf/);
    await page.keyboard.press("Shift+Tab");
    expect(await focusedLabel(page)).toMatch(/^PERSON: Anna Schmidt/);

    // Enter on a hidden mark that still holds the focus opens nothing; the next Enter opens only its own.
    await berlin.evaluate((node) => (node as HTMLElement).focus());
    await page.keyboard.press("Enter");
    await mark(page, /^PERSON: Greta Wolf/).focus();
    await page.keyboard.press("Enter");
    const card = page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Reclassify" }) });
    await card.getByText("Greta Wolf", { exact: true }).waitFor();
    expect(await card.count()).toBe(1);

    // With the filters lifted the marks are reachable again.
    for (let step = 0; step < 3; step += 1) {
      await slider.focus();
      await page.keyboard.press("ArrowLeft");
    }
    await page.getByRole("button", { name: "Types" }).click();
    await page.getByRole("menuitemcheckbox", { name: "Location" }).click();
    await page.keyboard.press("Escape");
    await expect.poll(async () => (await berlin.getAttribute("class"))?.includes("hidden-by-type"), { timeout: 10_000 }).toBe(false);
    await mark(page, /^PERSON: Anna Schmidt/).focus();
    await page.keyboard.press("Tab");
    expect(await focusedLabel(page)).toMatch(/^LOCATION: Berlin/);
  });
});

describe("find in document", () => {
  const layouts = [
    { name: "the loaded text", open: (options: { colorScheme?: "light" | "dark" }) => loaded(options), actions: ["Detect PII", "Copy", "New"] },
    { name: "the review", open: (options: { colorScheme?: "light" | "dark" }) => reviewed(options), actions: ["Re-detect", "Copy", "New"] },
  ];

  it.each(layouts)("in $name: leaves the header's actions free, refocuses on Ctrl+F, counts without a false 'No results' and brings a lone match back", async ({ name, open, actions }) => {
    const page = await open({ colorScheme: name === "the review" ? "dark" : "light" });
    await page.locator("body").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+f");
    const input = page.getByRole("textbox", { name: "Find in document" });
    const status = page.getByRole("search").getByRole("status");
    await input.waitFor();
    for (const action of actions) expect(await takesPressAtItsMiddle(page.getByRole("button", { name: action, exact: true }))).toBe(true);

    // Every text the count shows on the way from the first keystroke to the result.
    await status.evaluate((node) => {
      const seen: string[] = [];
      (window as unknown as { statusSeen: string[] }).statusSeen = seen;
      new MutationObserver(() => seen.push(node.textContent ?? "")).observe(node, { childList: true, characterData: true, subtree: true });
    });
    await input.press("F");
    await input.pressSequentially("alkenhorst");
    await expect.poll(() => status.textContent()).toBe("1 / 1");
    expect(await page.evaluate(() => (window as unknown as { statusSeen: string[] }).statusSeen)).not.toContain("No results");

    const currentMatchInView = () =>
      page.evaluate(() => {
        const current = CSS.highlights.get("quelda-search-current") ?? CSS.highlights.get("quelda-search-idle-current");
        const range = [...(current ?? [])][0] as Range | undefined;
        if (!range) return false;
        let scroller = range.startContainer.parentElement;
        while (scroller && scroller.scrollHeight <= scroller.clientHeight) scroller = scroller.parentElement;
        if (!scroller) return false;
        const box = range.getBoundingClientRect();
        const frame = scroller.getBoundingClientRect();
        return box.height > 0 && box.top >= frame.top && box.bottom <= frame.bottom;
      });
    await expect.poll(currentMatchInView, { timeout: 10_000 }).toBe(true);
    await page.screenshot({ path: screenshotPath(`find-bar-${name === "the review" ? "review-dark" : "plain-light"}-en`) });

    // Scrolled away from the only match, Enter goes back to it.
    await scrollSettled(page);
    await page.evaluate(() => {
      for (const element of document.querySelectorAll<HTMLElement>("*")) if (element.scrollTop > 0) element.scrollTop = 0;
    });
    await expect.poll(currentMatchInView, { timeout: 10_000 }).toBe(false);
    await input.press("Enter");
    await expect.poll(currentMatchInView, { timeout: 10_000 }).toBe(true);
    expect(await status.textContent()).toBe("1 / 1");

    // Ctrl+F with the bar open takes the focus back into the input and selects the query.
    await page.getByRole("button", { name: "Match case" }).focus();
    await page.keyboard.press("Control+f");
    await expect
      .poll(() => input.evaluate((node: HTMLInputElement) => node === document.activeElement && node.selectionStart === 0 && node.selectionEnd === node.value.length))
      .toBe(true);
    await page.keyboard.type("Zeile 7:");
    await expect.poll(() => status.textContent()).toBe("1 / 1");
    expect(await input.inputValue()).toBe("Zeile 7:");
  });
});
