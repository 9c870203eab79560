// Reviewing detections in the browser against the stand-in: decisions in the text and the
// sidebar, the filters, find, and a failed entity change that must not stay on screen.
import type { Locator, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { chromiumBrowser, screenshotPath, selectText, startStandin, type Standin } from "./harness";

const browser = chromiumBrowser();
let standin: Standin;

const TEXT = [
  "Anna Schmidt schrieb an anna.schmidt@example.com aus Berlin.",
  "Später rief Anna Schmidt erneut an. Klaus war auch da.",
  "Das Projekt Falke läuft im Falkenhorst. Kundin Greta Wolf 👋 meldet sich morgen.",
].join("\n");

beforeAll(async () => {
  standin = await startStandin();
  await standin.putSetting("ui_language", "en");
  // The onboarding tour would cover the review: marked as seen, as after a first run.
  await standin.putSetting("onboarding_completed", "true");
  // A rule with a custom type, so the review offers that label.
  await standin.api("POST", "/rules", { term: "Projekt Falke", kind: "always_flag", pii_type: null, case_sensitive: false, whole_word: true, rule_type: "term", label: "CODENAME" });
});
afterAll(async () => {
  await browser.close();
  await standin.stop();
});
afterEach(async () => {
  await browser.closeContexts();
});

/** Pastes the text, runs detection and waits for the finished review. */
async function reviewPage(options: { colorScheme?: "light" | "dark" } = {}): Promise<Page> {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  await page.goto(`${standin.origin}/`);
  await page.getByRole("textbox", { name: "Paste or type text here..." }).fill(TEXT);
  await page.getByRole("button", { name: "Load Text" }).click();
  await page.getByRole("button", { name: "Detect PII" }).click();
  await page.getByText(/PII detections found/).waitFor();
  await page.locator(".quelda-highlight").first().waitFor();
  return page;
}

/** The open detection popover. */
function popover(page: Page): Locator {
  return page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Reclassify" }) });
}

function mark(page: Page, name: string | RegExp): Locator {
  return page.getByRole("button", { name }).and(page.locator("mark"));
}

async function waitForAttribute(locator: Locator, attribute: string, value: string): Promise<void> {
  await expect.poll(() => locator.getAttribute(attribute), { timeout: 10_000 }).toBe(value);
}

async function waitForClass(locator: Locator, name: string, present: boolean): Promise<void> {
  await expect.poll(async () => ((await locator.getAttribute("class")) ?? "").split(" ").includes(name), { timeout: 10_000 }).toBe(present);
}

/** Selects document text inside the annotated text as a mouse would, and releases the button. */
describe("review", () => {
  it("confirms, rejects and reclassifies in the text, and marks a missed word by hand after an emoji", async () => {
    const page = await reviewPage();
    const greta = mark(page, /^PERSON: Greta Wolf/);
    await greta.click();
    await popover(page).getByRole("button", { name: "Confirm", exact: true }).click();
    await waitForAttribute(greta, "data-pii-status", "confirmed");
    await page.getByText("Detection confirmed").waitFor();

    const berlin = mark(page, /^LOCATION: Berlin/);
    await berlin.click();
    await popover(page).getByRole("button", { name: "Reject", exact: true }).click();
    await waitForAttribute(berlin, "data-pii-status", "rejected");
    // A rejected highlight stays clickable, to be confirmed again.
    await berlin.click();
    expect(await popover(page).getByRole("button", { name: "Rejected", exact: true }).isDisabled()).toBe(true);
    await popover(page).getByRole("button", { name: "Confirm", exact: true }).click();
    await waitForAttribute(berlin, "data-pii-status", "confirmed");

    const email = mark(page, /^EMAIL: anna\.schmidt@example\.com/);
    await email.click();
    await popover(page).getByRole("button", { name: "Reclassify" }).click();
    await page.getByRole("menuitem", { name: "CODENAME" }).click();
    const relabelled = page.locator('mark[data-custom-label="CODENAME"]', { hasText: "anna.schmidt@example.com" });
    await waitForAttribute(relabelled, "data-pii-type", "OTHER");
    await page.getByText("Detection reclassified").waitFor();

    await selectText(page, " meldet ");
    const card = page.getByRole("dialog", { name: "Mark as PII" });
    await card.getByText("“meldet”").waitFor();
    await card.getByRole("combobox").click();
    await page.getByRole("option", { name: "Case Number" }).click();
    await card.getByRole("button", { name: "Mark as PII" }).click();
    await card.waitFor({ state: "hidden" });
    // The backend refuses offsets that do not hold the text, so the mark proves the UTF-16 offsets.
    const manual = mark(page, /^CASE_NUMBER: meldet/);
    await waitForAttribute(manual, "data-pii-status", "confirmed");
    await page.screenshot({ path: screenshotPath("review-light-en") });
  });

  it("keeps the next mark's popover open when it is clicked before the last one has given the focus back", async () => {
    const page = await reviewPage();
    const greta = mark(page, /^PERSON: Greta Wolf/);
    await greta.click();
    await popover(page).getByRole("button", { name: "Confirm", exact: true }).waitFor();
    // Both clicks in one task: the closing popover returns the focus only after the next one has opened, as on a
    // busy page.
    await page.evaluate(() => {
      const confirm = [...document.querySelectorAll<HTMLElement>("[role=dialog] button")].find((b) => b.textContent?.trim() === "Confirm")!;
      const berlin = [...document.querySelectorAll<HTMLElement>("mark")].find((m) => m.textContent === "Berlin")!;
      confirm.click();
      berlin.click();
    });
    await waitForAttribute(greta, "data-pii-status", "confirmed");
    await popover(page).getByText("Berlin", { exact: true }).waitFor();
    // The focus stays in the open card: a return to the previous mark would read as a press outside and close it.
    await expect.poll(() => page.evaluate(() => document.activeElement?.closest("[role=dialog]") !== null), { timeout: 10_000 }).toBe(true);
    expect(await popover(page).getByText("Berlin", { exact: true }).isVisible()).toBe(true);
  });

  it("goes to the anonymized result and back to the review as it was, where decisions still land", async () => {
    const page = await reviewPage();
    const greta = mark(page, /^PERSON: Greta Wolf/);
    await greta.click();
    await popover(page).getByRole("button", { name: "Confirm", exact: true }).click();
    await waitForAttribute(greta, "data-pii-status", "confirmed");

    await page.getByRole("button", { name: "Anonymize", exact: true }).click();
    await page.getByRole("button", { name: "Copy for LLM" }).waitFor();
    // The review waits under the result, out of sight and out of reach.
    expect(await greta.isVisible()).toBe(false);
    expect(await page.getByRole("button", { name: /^PERSON: / }).count()).toBe(0);

    await page.getByRole("button", { name: "Edit detections" }).click();
    await greta.waitFor();
    expect(await greta.getAttribute("data-pii-status")).toBe("confirmed");
    expect(await page.getByRole("button", { name: "Copy for LLM" }).count()).toBe(0);
    const berlin = mark(page, /^LOCATION: Berlin/);
    await berlin.click();
    await popover(page).getByRole("button", { name: "Reject", exact: true }).click();
    await waitForAttribute(berlin, "data-pii-status", "rejected");
  });

  it("hides marks by threshold and type, keeps confirmed ones visible, and accepts all in bulk", async () => {
    const page = await reviewPage({ colorScheme: "dark" });
    const klaus = mark(page, /^PERSON: Klaus/);
    await waitForClass(klaus, "hidden-by-threshold", false);
    const slider = page.getByRole("slider", { name: "Confidence threshold" });
    await slider.focus();
    for (let step = 0; step < 3; step += 1) await page.keyboard.press("ArrowRight");
    await page.getByText("Balanced (65%)").waitFor();
    await waitForClass(klaus, "hidden-by-threshold", true);
    await page.getByText("Possible PII").waitFor();

    await page.getByRole("button", { name: "Types" }).click();
    await page.getByRole("menuitemcheckbox", { name: "Location" }).click();
    await page.keyboard.press("Escape");
    await waitForClass(mark(page, /^LOCATION: Berlin/), "hidden-by-type", true);

    await page.getByRole("button", { name: "Accept" }).click();
    const acceptAll = page.getByRole("menuitem", { name: /^Accept all \(\d+\)$/ });
    const count = Number(/\((\d+)\)/.exec((await acceptAll.textContent()) ?? "")![1]);
    await acceptAll.click();
    await page.getByText(`${count} detections confirmed`).waitFor();
    // Confirmed below the threshold: listed, anonymised, so visible and clickable in the text.
    await waitForAttribute(klaus, "data-pii-status", "confirmed");
    await waitForClass(klaus, "hidden-by-threshold", false);
    expect(await page.locator('mark[data-pii-status="pending"]').count()).toBe(0);
    await page.screenshot({ path: screenshotPath("review-dark-en") });
  });

  it("finds with match case and whole word, and paints the current match apart", async () => {
    const page = await reviewPage();
    await page.locator("body").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+f");
    const input = page.getByRole("textbox", { name: "Find in document" });
    await input.fill("falke");
    const status = page.getByRole("search").getByRole("status");
    await expect.poll(() => status.textContent()).toBe("1 / 2");
    const painted = () =>
      page.evaluate(() => [CSS.highlights.get("quelda-search")?.size ?? 0, CSS.highlights.get("quelda-search-current")?.size ?? 0]);
    await expect.poll(painted).toEqual([1, 1]);
    await input.press("Enter");
    await expect.poll(() => status.textContent()).toBe("2 / 2");
    expect(await painted()).toEqual([1, 1]);
    await page.getByRole("button", { name: "Whole word" }).click();
    await expect.poll(() => status.textContent()).toBe("1 / 1");
    await page.getByRole("button", { name: "Match case" }).click();
    await expect.poll(() => status.textContent()).toBe("No results");
    await input.fill("Falke");
    await expect.poll(() => status.textContent()).toBe("1 / 1");
    // The input keeps the focus while the match is painted.
    expect(await input.evaluate((element) => element === document.activeElement)).toBe(true);
    await page.screenshot({ path: screenshotPath("review-find-light-en") });
    await input.press("Escape");
    await page.getByRole("search").waitFor({ state: "hidden" });
    expect(await painted()).toEqual([0, 0]);
  });

  it("rolls back an entity confirmation whose request failed, so the screen matches the backend", async () => {
    const page = await reviewPage();
    let patches = 0;
    await page.route("**/api/documents/*/detections/*", async (route) => {
      if (route.request().method() !== "PATCH") return route.continue();
      patches += 1;
      if (patches === 2) return route.fulfill({ status: 500, contentType: "application/json", body: '{"detail":"refused"}' });
      return route.continue();
    });
    const cluster = page.getByRole("button", { name: /Anna Schmidt.*×2/ });
    await cluster.hover();
    await page.getByRole("button", { name: "Confirm all occurrences" }).click();
    await page.getByText("Failed to confirm detection").waitFor();

    const marks = page.locator("mark", { hasText: /^Anna Schmidt$/ });
    const shownStatuses = () =>
      marks.evaluateAll((elements) => elements.map((e) => [e.getAttribute("data-detection-id")!, e.getAttribute("data-pii-status")!] as const));
    const ids = (await shownStatuses()).map(([id]) => id);
    let backendStatus = new Map<string, string>();
    for (const { id } of await standin.api<{ id: string }[]>("GET", "/projects/default/documents")) {
      const stored = await standin.api<{ id: string; status: string }[]>("GET", `/documents/${id}/detections`);
      if (stored.some((d) => d.id === ids[0])) backendStatus = new Map(stored.map((d) => [d.id, d.status]));
    }
    const shown = async () => (await shownStatuses()).map(([id, status]) => status === backendStatus.get(id));
    await expect.poll(shown).toEqual([true, true]);
    expect([...backendStatus.values()].filter((s) => s === "confirmed")).toHaveLength(1);
  });
});
