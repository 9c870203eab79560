// The onboarding tour of a first start in Chromium: its five steps with their pictures, the keys,
// and the mark that keeps it from showing again.
import { describe, expect, it } from "vitest";
import { screenshotPath, standinSuite } from "./harness";

const suite = standinSuite();
const { browser } = suite;

const TITLES = ["Paste or Open", "Detect Personal Data", "Review & Confirm", "Anonymize & Copy", "De-Anonymize"];

describe("onboarding tour", () => {
  it("shows its five steps once, over the main view", async () => {
    const page = await (await browser.newContext({ showTour: true })).newPage();
    await page.goto(`${suite.standin.origin}/`);
    const tour = page.getByRole("dialog");
    await tour.waitFor();

    for (const [index, title] of TITLES.entries()) {
      await page.getByRole("dialog", { name: title }).waitFor();
      await tour.getByText(`Step ${index + 1} of 5`).waitFor();
      if (index === 0) await tour.getByText("240 characters").waitFor();
      // The pictures are the real review components: the letter's five values are highlighted.
      if (index === 1) expect(await tour.locator("[data-detection-id]").count()).toBe(5);
      await page.screenshot({ path: screenshotPath(`tour-step-${index + 1}`) });
      if (index < TITLES.length - 1) await tour.getByRole("button", { name: "Next" }).click();
    }

    // Enter on a focused Back goes back one step, and no further step forward.
    await tour.getByRole("button", { name: "Back" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("dialog", { name: "Anonymize & Copy" }).waitFor();
    await page.keyboard.press("ArrowLeft");
    await page.getByRole("dialog", { name: "Review & Confirm" }).waitFor();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await tour.getByRole("button", { name: "Got it" }).click();
    await tour.waitFor({ state: "detached" });

    expect(await page.evaluate(() => localStorage.getItem("quelda_tour_done"))).toBe("true");
    const settingsLoaded = page.waitForResponse("**/api/settings");
    await page.reload();
    await settingsLoaded;
    await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
    // The tour's module comes on demand after the settings; once the page is quiet it would show.
    await page.waitForLoadState("networkidle");
    expect(await page.getByRole("dialog").count()).toBe(0);
  });

  it("shows the first picture in German and dark", async () => {
    await suite.standin.putSetting("ui_language", "de");
    const page = await (await browser.newContext({ locale: "de-DE", colorScheme: "dark", showTour: true })).newPage();
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("dialog", { name: "Einfügen oder öffnen" }).waitFor();
    await page.getByText("240 Zeichen").waitFor();
    await page.screenshot({ path: screenshotPath("tour-step-1-dark-de") });
    await page.getByRole("button", { name: "Tour überspringen" }).click();
    await page.getByRole("dialog").waitFor({ state: "detached" });
  });
});
