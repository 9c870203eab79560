// The front end outside the shell: served with the stand-in backend on one origin.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { ALL_PII_TYPES, CONFIDENCE_BANDS, CUSTOM_LABEL_DOT_CLASSES, getPiiColors } from "@/lib/pii";
import { distDir, screenshotPath, standinSuite } from "./harness";

const suite = standinSuite();
const { browser } = suite;

async function openPage(options: { locale?: string; colorScheme?: "light" | "dark" } = {}): Promise<Page> {
  const context = await browser.newContext(options);
  return context.newPage();
}

/** Records whether the start screen's text ever appeared, from before the first script runs. */
async function watchForStartScreen(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const seen = { starting: false };
    (window as unknown as { __startScreenSeen: typeof seen }).__startScreenSeen = seen;
    new MutationObserver(() => {
      if (document.body?.textContent?.includes("Starting…")) seen.starting = true;
    }).observe(document, { childList: true, subtree: true, characterData: true });
  });
}

/** Holds every settings request unanswered, so the language is the one chosen at start. */
async function holdSettings(page: Page): Promise<void> {
  await page.route("**/api/settings", () => undefined);
}

describe("browser mode", () => {
  it("shows a focus ring on a tab or the appearance button for keyboard focus only", async () => {
    const page = await openPage();
    await page.goto(`${suite.standin.origin}/`);
    const settings = page.getByRole("tab", { name: "Settings", exact: true });
    await settings.click();
    await page.getByRole("tab", { name: "Settings", selected: true }).waitFor();
    const ringed = () => page.evaluate(() => document.activeElement?.matches(":focus-visible") ?? false);
    expect(await ringed()).toBe(false);

    const appearance = page.getByRole("button", { name: "Change appearance" });
    await appearance.click();
    await page.getByRole("menuitemradio", { name: "Dark" }).click();
    await page.getByRole("menu").waitFor({ state: "detached" });
    expect(await ringed()).toBe(false);

    await settings.focus();
    await page.waitForFunction(() => document.activeElement?.textContent === "Settings");
    await page.keyboard.press("ArrowLeft");
    await page.waitForFunction(() => document.activeElement?.textContent === "De-Anonymize", null, { timeout: 10_000 });
    expect(await ringed()).toBe(true);
  });

  it("renders the main view at once, with the header and the version badge, and no start screen", async () => {
    const page = await openPage();
    await watchForStartScreen(page);
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
    expect(await page.getByRole("heading", { name: "Quelda" }).isVisible()).toBe(true);
    expect(await page.getByText("v1.0.3").isVisible()).toBe(true);
    expect(await page.getByRole("tab", { name: "De-Anonymize", exact: true }).isVisible()).toBe(true);
    expect(await page.getByRole("tab", { name: "Settings", exact: true }).isVisible()).toBe(true);
    expect(await page.evaluate(() => (window as unknown as { __startScreenSeen: { starting: boolean } }).__startScreenSeen.starting)).toBe(false);
    await page.screenshot({ path: screenshotPath("main-light-en") });
  });

  it("switches the theme through the appearance menu and keeps the choice across a reload", async () => {
    const page = await openPage();
    await page.goto(`${suite.standin.origin}/`);
    const isDark = () => page.evaluate(() => document.documentElement.classList.contains("dark"));
    const primaryButtonText = () =>
      page.evaluate(() => {
        const probe = document.createElement("span");
        probe.className = "bg-primary text-primary-foreground";
        document.body.append(probe);
        const style = getComputedStyle(probe);
        const colours = [style.backgroundColor, style.color];
        probe.remove();
        return colours;
      });
    const [lightBackground, lightText] = await primaryButtonText();
    await page.getByRole("button", { name: "Change appearance" }).click();
    await page.getByRole("menuitemradio", { name: "Dark" }).click();
    await page.getByRole("menu").waitFor({ state: "hidden" });
    expect(await isDark()).toBe(true);
    const [darkBackground, darkText] = await primaryButtonText();
    // The indigo stays; only its text colour turns dark.
    expect(darkBackground).toBe(lightBackground);
    expect(darkText).not.toBe(lightText);
    await page.screenshot({ path: screenshotPath("main-dark-en") });

    await page.reload();
    await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
    expect(await isDark()).toBe(true);
    expect(await page.evaluate(() => localStorage.getItem("quelda_theme"))).toBe("dark");
  });

  it("paints a stored dark theme before any module runs", async () => {
    const page = await openPage();
    await page.goto(`${suite.standin.origin}/`);
    await page.evaluate(() => localStorage.setItem("quelda_theme", "dark"));
    // Without the module script only the inline pre-paint script can set the class.
    await page.route("**/assets/*.js", (route) => route.abort());
    await page.reload();
    expect(await page.evaluate(() => document.documentElement.classList.contains("dark"))).toBe(true);
  });

  it("follows the system's dark preference when the choice is system", async () => {
    const page = await openPage({ colorScheme: "dark" });
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
    expect(await page.evaluate(() => document.documentElement.classList.contains("dark"))).toBe(true);
  });

  it("comes up in German for a German-speaking browser, and stores the choice", async () => {
    const page = await openPage({ locale: "de-CH" });
    await holdSettings(page);
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("tab", { name: "Anonymisieren", exact: true }).waitFor();
    expect(await page.getByRole("tab", { name: "Einstellungen", exact: true }).isVisible()).toBe(true);
    expect(await page.evaluate(() => localStorage.getItem("quelda_language"))).toBe("de");
  });

  it("comes up in German when German is stored, whatever the browser prefers", async () => {
    const page = await openPage({ locale: "en-US" });
    await page.addInitScript(() => {
      if (localStorage.getItem("quelda_language") === null) localStorage.setItem("quelda_language", "de");
    });
    await holdSettings(page);
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("tab", { name: "De-Anonymisieren", exact: true }).waitFor();
  });

  it("switches to the backend's interface language once the settings are loaded", async () => {
    await suite.standin.putSetting("ui_language", "de");
    const page = await openPage({ locale: "en-US" });
    // A page that chose its language on an earlier start: from then on the backend's setting wins.
    await page.addInitScript(() => {
      if (localStorage.getItem("quelda_language") === null) localStorage.setItem("quelda_language", "en");
    });
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("tab", { name: "Anonymisieren", exact: true }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem("quelda_language"))).toBe("de");
    await page.screenshot({ path: screenshotPath("main-light-de") });
    await page.getByRole("button", { name: "Darstellung ändern" }).click();
    await page.getByRole("menuitemradio", { name: "Dunkel" }).click();
    await page.getByRole("menu").waitFor({ state: "hidden" });
    await page.screenshot({ path: screenshotPath("main-dark-de") });
  });
});

describe("built style sheet", () => {
  it("holds every colour class the PII catalogue chooses at run time", () => {
    const assets = join(distDir, "assets");
    const css = readdirSync(assets)
      .filter((name) => name.endsWith(".css"))
      .map((name) => readFileSync(join(assets, name), "utf8"))
      .join("\n");
    const classes = [
      ...ALL_PII_TYPES.flatMap((type) => Object.values(getPiiColors(type))),
      ...Object.values(CONFIDENCE_BANDS).map((band) => band.textClasses),
      CUSTOM_LABEL_DOT_CLASSES,
    ].flatMap((text) => text.split(" "));
    const selector = (name: string) => "." + name.replace(/[:/.]/g, (char) => `\\${char}`);
    expect(classes.filter((name) => !css.includes(selector(name)))).toEqual([]);
  });
});
