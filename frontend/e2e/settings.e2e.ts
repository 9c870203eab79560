// The Settings tab in Chromium against the stand-in: every setting survives a reload, and the
// detection rules made here steer the stand-in's next detection run.
import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import de from "../src/i18n/locales/de.json";
import en from "../src/i18n/locales/en.json";
import { hold, screenshotPath, standinSuite } from "./harness";

const suite = standinSuite();
const { browser } = suite;

interface StoredDetection {
  text: string;
  pii_type: string;
  status: string;
  source: string;
  metadata_json?: string | null;
}

/** A fresh document run through the stand-in's detection, as the next run in the interface would be. */
async function detectionsOf(text: string): Promise<StoredDetection[]> {
  const doc = await suite.standin.api<{ id: string }>("POST", "/documents/paste", { text });
  const run = await fetch(`${suite.standin.origin}/api/documents/${doc.id}/detect`, { method: "POST", headers: { Accept: "text/event-stream" } });
  await run.text();
  return suite.standin.api<StoredDetection[]>("GET", `/documents/${doc.id}/detections`);
}

/** A page whose own language choice is English, so the backend's setting decides after loading. */
async function openSettings(options: { colorScheme?: "light" | "dark" } = {}): Promise<Page> {
  const page = await (await browser.newContext(options)).newPage();
  await page.addInitScript(() => {
    if (localStorage.getItem("quelda_language") === null) localStorage.setItem("quelda_language", "en");
  });
  await page.goto(`${suite.standin.origin}/`);
  await page.getByRole("tab", { name: "Settings", exact: true }).click();
  return page;
}

async function removeAllRules(): Promise<void> {
  for (const rule of (await suite.standin.api<{ rules: { id: string }[] }>("GET", "/rules")).rules) await suite.standin.api("DELETE", `/rules/${rule.id}`);
}

async function choose(page: Page, select: string, option: string): Promise<void> {
  await page.getByRole("combobox", { name: select, exact: true }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

async function savedToasts(page: Page, count: number): Promise<void> {
  await expect.poll(() => page.getByText("Settings saved").count(), { timeout: 10_000 }).toBe(count);
}

/**
 * Holds back the answer to the page's next settings write until the returned release is called. The
 * backend stores the write at once, as a busy machine does that answers late.
 */
async function holdNextSettingsAnswer(page: Page): Promise<() => void> {
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  let taken = false;
  await page.route("**/api/settings", async (route) => {
    if (route.request().method() !== "PUT" || taken) return route.fallback();
    taken = true;
    const response = await route.fetch();
    await held;
    await route.fulfill({ response });
  });
  return release;
}

/**
 * Lets the page's next settings write reach the backend, which stores it, and ends the connection
 * without its answer once the returned release is called, as a dropped connection does.
 */
async function loseNextSettingsAnswer(page: Page): Promise<() => void> {
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  let taken = false;
  await page.route("**/api/settings", async (route) => {
    if (route.request().method() !== "PUT" || taken) return route.fallback();
    taken = true;
    await route.fetch();
    await route.abort("connectionreset");
    await held;
  });
  return release;
}

describe("general and detection settings", () => {
  beforeEach(async () => {
    for (const [key, value] of Object.entries({
      ui_language: "en",
      detection_language: "both",
      detection_depth: "thorough",
      default_threshold: "0.5",
      default_pii_types: ["PERSON", "EMAIL", "PHONE"],
      compute_profile_override: "",
    })) {
      await suite.standin.putSetting(key, value);
    }
  });

  it("keeps every change after a reload, each sent as one key", async () => {
    const page = await openSettings();
    await choose(page, "Appearance", "Dark");
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    await choose(page, "Detection Language", "English");
    await choose(page, "Detection Depth", "Fast");
    await page.getByText("Much faster: flags more items for you to review").waitFor();
    await page.getByRole("slider", { name: "Default Sensitivity" }).focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await page.getByText("Balanced (65%)").waitFor();
    await page.getByRole("checkbox", { name: "Email" }).click();
    await page.getByRole("checkbox", { name: "IBAN" }).click();
    await choose(page, "Compute Profile", "Ultra (48 GB+)");
    await page.getByText("Changes take effect on restart.").waitFor();
    await expect.poll(async () => (await suite.standin.api<Record<string, unknown>>("GET", "/settings")).compute_profile_override).toBe("ultra");
    await page.screenshot({ path: screenshotPath("settings-detection-dark-en"), fullPage: true });

    const stored = await suite.standin.api<Record<string, unknown>>("GET", "/settings");
    expect(stored).toMatchObject({
      detection_language: "en",
      detection_depth: "fast",
      default_threshold: "0.65",
      default_pii_types: ["PERSON", "PHONE", "IBAN"],
      compute_profile_override: "ultra",
    });

    await page.reload();
    await page.getByRole("tab", { name: "Settings", exact: true }).click();
    expect(await page.evaluate(() => document.documentElement.classList.contains("dark"))).toBe(true);
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    expect(await page.getByRole("combobox", { name: "Detection Language" }).textContent()).toBe("English");
    expect(await page.getByRole("combobox", { name: "Detection Depth" }).textContent()).toBe("Fast");
    expect(await page.getByRole("slider", { name: "Default Sensitivity" }).getAttribute("aria-valuenow")).toBe("0.65");
    expect(await page.getByRole("checkbox", { name: "Email" }).getAttribute("aria-checked")).toBe("false");
    expect(await page.getByRole("checkbox", { name: "IBAN" }).getAttribute("aria-checked")).toBe("true");
    expect(await page.getByRole("combobox", { name: "Compute Profile" }).textContent()).toBe("Ultra (48 GB+)");
  });

  it("turns the whole interface German and keeps it after a reload", async () => {
    const page = await openSettings();
    await choose(page, "Language", "Deutsch");
    await page.getByRole("tab", { name: "Einstellungen", exact: true }).waitFor();
    await page.getByRole("heading", { name: "Sprache" }).waitFor();
    await page.screenshot({ path: screenshotPath("settings-general-light-de"), fullPage: true });
    await page.reload();
    await page.getByRole("tab", { name: "Einstellungen", exact: true }).click();
    await page.getByRole("button", { name: "Erkennung", exact: true }).click();
    await page.screenshot({ path: screenshotPath("settings-detection-light-de"), fullPage: true });
    await page.getByRole("button", { name: "Allgemein", exact: true }).click();
    await choose(page, "Sprache", "English");
    await page.getByRole("tab", { name: "Settings", exact: true }).waitFor();
    expect((await suite.standin.api<Record<string, unknown>>("GET", "/settings")).ui_language).toBe("en");
  });

  it("writes the toasts on screen in the language just chosen", async () => {
    const page = await openSettings({ colorScheme: "dark" });
    const toasts = page.locator("[data-sonner-toast]");
    for (const [select, language, saved, other] of [
      ["Language", "Deutsch", "Einstellungen gespeichert", "Settings saved"],
      ["Sprache", "English", "Settings saved", "Einstellungen gespeichert"],
    ]) {
      await choose(page, select, language);
      await toasts.filter({ hasText: saved }).first().waitFor();
      expect(await toasts.filter({ hasText: other }).count()).toBe(0);
      // Written anew, each keeps its kind (its mark and colour).
      expect(await toasts.filter({ hasText: saved }).evaluateAll((shown) => shown.map((toast) => toast.getAttribute("data-type")))).not.toContain(null);
    }
  });

  it("on a first start writes the system's language to the backend instead of taking its default", async () => {
    await suite.standin.putSetting("onboarding_completed", "false");
    const page = await (await browser.newContext({ locale: "de-DE" })).newPage();
    await page.goto(`${suite.standin.origin}/`);
    await expect.poll(async () => (await suite.standin.api<Record<string, unknown>>("GET", "/settings")).ui_language).toBe("de");
    await page.getByRole("tab", { name: "Einstellungen", exact: true }).click();
    expect(await page.getByRole("combobox", { name: "Sprache", exact: true }).textContent()).toBe("Deutsch");
  });

  it("saves the default sensitivity once when a drag ends", async () => {
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    const writes: string[] = [];
    page.on("request", (request) => {
      if (request.method() === "PUT" && request.url().endsWith("/api/settings")) writes.push(request.postData() ?? "");
    });
    const thumb = await page.getByRole("slider", { name: "Default Sensitivity" }).boundingBox();
    await page.mouse.move(thumb!.x + thumb!.width / 2, thumb!.y + thumb!.height / 2);
    await page.mouse.down();
    // About a third of the track to the right, in ten steps that each cross a slider step.
    for (let step = 1; step <= 10; step++) await page.mouse.move(thumb!.x + thumb!.width / 2 + step * 10, thumb!.y + thumb!.height / 2);
    await page.mouse.up();
    await savedToasts(page, 1);
    expect(writes).toHaveLength(1);
    const saved = Number((JSON.parse(writes[0]!) as { default_threshold: string }).default_threshold);
    expect(saved).toBeGreaterThan(0.7);
    await page.getByText(`Strict (${Math.round(saved * 100)}%)`).waitFor();
    expect((await suite.standin.api<Record<string, unknown>>("GET", "/settings")).default_threshold).toBe(String(saved));
  });

  it("builds every tick on the last choice while a save is unanswered, and a late answer never undoes a preset", async () => {
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    const box = (name: string) => page.getByRole("checkbox", { name, exact: true });
    const checked = async (names: string[]) => Promise.all(names.map((name) => box(name).getAttribute("aria-checked")));
    const stored = async () => (await suite.standin.api<Record<string, unknown>>("GET", "/settings")).default_pii_types;
    const saving = page.getByRole("status").filter({ hasText: "Saving your choice…" });
    const savedToast = page.locator("[data-sonner-toast]").filter({ hasText: "Settings saved" });

    // Two quick ticks: the second list holds the first type although its save is unanswered, and
    // leaves only once the first is answered.
    let release = await holdNextSettingsAnswer(page);
    await box("IBAN").click();
    await saving.waitFor();
    expect(await checked(["IBAN"])).toEqual(["true"]);
    await box("Tax ID").click();
    expect(await checked(["IBAN", "Tax ID"])).toEqual(["true", "true"]);
    await expect.poll(stored).toEqual(["PERSON", "EMAIL", "PHONE", "IBAN"]);
    release();
    await expect.poll(() => savedToast.count()).toBe(2);
    await expect.poll(stored).toEqual(["PERSON", "EMAIL", "PHONE", "IBAN", "TAX_ID"]);
    await saving.waitFor({ state: "hidden" });
    expect(await checked(["IBAN", "Tax ID", "Email"])).toEqual(["true", "true", "true"]);
    await expect.poll(() => savedToast.count(), { timeout: 15_000 }).toBe(0);

    // A preset chosen while an older write is unanswered waits for that write (the select is busy
    // meanwhile), and the write's late answer does not undo it.
    release = await holdNextSettingsAnswer(page);
    await box("Email").click();
    await expect.poll(stored).toEqual(["PERSON", "PHONE", "IBAN", "TAX_ID"]);
    await choose(page, "Detection profiles", "Medical");
    const select = page.getByRole("combobox", { name: "Detection profiles", exact: true });
    await expect.poll(() => select.isDisabled()).toBe(true);
    release();
    await page.getByText('"Medical" applied.').waitFor();
    await savedToast.first().waitFor();
    expect(await select.textContent()).toBe("Medical");
    expect(await checked(["Social Security", "Email", "IBAN", "Tax ID"])).toEqual(["true", "true", "false", "false"]);

    // The next tick builds on the preset, not on the late answer's list.
    await box("URL").click();
    await expect.poll(stored).toEqual(["PERSON", "ADDRESS", "LOCATION", "DATE", "PHONE", "EMAIL", "SSN", "ID_CARD", "ORGANIZATION", "OTHER", "URL"]);
  });

  // A change's answer held back (the next change waits for it) or lost on its way back (the next
  // change's answer is the first to bring the stored language): either way the interface follows.
  it.each(["held back", "lost"] as const)("switches the interface language when its answer is %s and Detection Depth changes meanwhile", async (fate) => {
    const page = await openSettings();
    const release = fate === "held back" ? await holdNextSettingsAnswer(page) : await loseNextSettingsAnswer(page);
    await choose(page, "Language", "Deutsch");
    if (fate === "held back") await expect.poll(() => page.getByRole("combobox", { name: "Language", exact: true }).textContent()).toBe("Deutsch");
    else await page.getByText("Couldn't save settings. Please try again.").waitFor();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    await choose(page, "Detection Depth", "Fast");
    release();
    await page.getByRole("tab", { name: "Einstellungen", exact: true }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem("quelda_language"))).toBe("de");
    expect(await suite.standin.api<Record<string, unknown>>("GET", "/settings")).toMatchObject({ ui_language: "de", detection_depth: "fast" });
    await page.getByRole("button", { name: "Allgemein", exact: true }).click();
    expect(await page.getByRole("combobox", { name: "Sprache", exact: true }).textContent()).toBe("Deutsch");
  });

  it("reads the settings again when a change reaches the backend only after a later one, and shows what it stored", async () => {
    const page = await (await browser.newContext()).newPage();
    await page.clock.install();
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("tab", { name: "Settings", exact: true }).click();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    const depth = page.getByRole("combobox", { name: "Detection Depth", exact: true });
    const stored = async () => suite.standin.api<Record<string, unknown>>("GET", "/settings");
    // The first change is held on its way to the backend past the page's wait for its answer.
    const late = await hold(page, /\/api\/settings$/, "PUT");
    await choose(page, "Detection Depth", "Fast");
    await late.asked;
    await choose(page, "Detection Language", "English");
    await page.clock.fastForward(15_000);
    await expect.poll(async () => (await stored()).detection_language).toBe("en");
    await expect.poll(() => depth.textContent()).toBe("Thorough");
    late.release();
    await expect.poll(async () => (await stored()).detection_depth).toBe("fast");
    await expect.poll(() => depth.textContent()).toBe("Fast");
  });

  it("shows each select's pending choice, and choosing back the stored value while a save is on its way is kept", async () => {
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    const stored = async () => suite.standin.api<Record<string, unknown>>("GET", "/settings");
    for (const [select, pendingChoice, storedChoice, key, storedValue] of [
      ["Detection Depth", "Fast", "Thorough", "detection_depth", "thorough"],
      ["Detection Language", "English", "Both", "detection_language", "both"],
      ["Compute Profile", "Ultra (48 GB+)", "Auto-detect", "compute_profile_override", ""],
    ] as const) {
      const release = await holdNextSettingsAnswer(page);
      await choose(page, select, pendingChoice);
      await expect.poll(() => page.getByRole("combobox", { name: select, exact: true }).textContent()).toBe(pendingChoice);
      await choose(page, select, storedChoice);
      release();
      await expect.poll(async () => (await stored())[key]).toBe(storedValue);
      await expect.poll(() => page.getByRole("combobox", { name: select, exact: true }).textContent()).toBe(storedChoice);
    }
  });

  it("a preset whose settings cannot be read back still shows the preset, and the next tick builds on it", async () => {
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    await page.route("**/api/settings", (route) => (route.request().method() === "GET" ? route.fulfill({ status: 500, body: "{}" }) : route.fallback()));
    await choose(page, "Detection profiles", "Medical");
    await page.getByText('"Medical" applied.').waitFor();
    expect(await page.getByRole("checkbox", { name: "Social Security", exact: true }).getAttribute("aria-checked")).toBe("true");
    expect(await page.getByRole("checkbox", { name: "IBAN", exact: true }).getAttribute("aria-checked")).toBe("false");
    await page.getByRole("checkbox", { name: "URL", exact: true }).click();
    await expect.poll(async () => (await suite.standin.api<Record<string, unknown>>("GET", "/settings")).default_pii_types).toEqual([
      "PERSON", "ADDRESS", "LOCATION", "DATE", "PHONE", "EMAIL", "SSN", "ID_CARD", "ORGANIZATION", "OTHER", "URL",
    ]);
  });

  it.each([
    { failures: 1, notice: false },
    { failures: Infinity, notice: true },
  ])("reads the settings again when a read fails ($failures failed), and says when the values shown are only the defaults", async ({ failures, notice }) => {
    await suite.standin.putSetting("detection_depth", "fast");
    const page = await (await browser.newContext()).newPage();
    let failed = 0;
    await page.route("**/api/settings", (route) =>
      route.request().method() === "GET" && failed++ < failures ? route.fulfill({ status: 500, body: "{}" }) : route.fallback(),
    );
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("tab", { name: "Settings", exact: true }).click();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    const depth = page.getByRole("combobox", { name: "Detection Depth", exact: true });
    const alert = page.getByRole("alert").filter({ hasText: "Your settings could not be read. The values shown are the defaults, not yours." });
    if (notice) {
      await alert.waitFor();
      expect(await depth.textContent()).toBe("Thorough");
      await page.unroute("**/api/settings");
      await alert.getByRole("button", { name: "Retry" }).click();
      await alert.waitFor({ state: "hidden" });
    }
    await expect.poll(() => depth.textContent()).toBe("Fast");
    expect(await alert.count()).toBe(0);
  });

  it("never saves an empty list of default types", async () => {
    await suite.standin.putSetting("default_pii_types", ["EMAIL"]);
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    await page.getByRole("checkbox", { name: "Email" }).click();
    await page.getByRole("status").filter({ hasText: "Select at least one type" }).waitFor();
    await page.getByRole("checkbox", { name: "Phone" }).click();
    await savedToasts(page, 1);
    expect((await suite.standin.api<Record<string, unknown>>("GET", "/settings")).default_pii_types).toEqual(["PHONE"]);
  });

  it("keeps every type unticked while other answers land, until a type is ticked or a preset applied", async () => {
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    const box = (name: string) => page.getByRole("checkbox", { name, exact: true });
    const checked = async () => Promise.all(["Person", "Email", "Phone", "Social Security"].map((name) => box(name).getAttribute("aria-checked")));
    const pickOne = page.getByRole("status").filter({ hasText: "Select at least one type" });
    const stored = async () => suite.standin.api<Record<string, unknown>>("GET", "/settings");

    // The last box unticked while the saves of the two before are on their way: their answers,
    // which bring the one type left, land after it.
    const release = await holdNextSettingsAnswer(page);
    for (const name of ["Person", "Email", "Phone"]) await box(name).click();
    await pickOne.waitFor();
    release();
    await expect.poll(async () => (await stored()).default_pii_types).toEqual(["PHONE"]);
    await savedToasts(page, 2);
    expect(await checked()).toEqual(["false", "false", "false", "false"]);

    // Another setting's answer brings the stored list again.
    await expect.poll(() => page.getByText("Settings saved").count(), { timeout: 15_000 }).toBe(0);
    await choose(page, "Detection Depth", "Fast");
    await savedToasts(page, 1);
    expect(await checked()).toEqual(["false", "false", "false", "false"]);
    expect(await pickOne.count()).toBe(1);

    await choose(page, "Detection profiles", "Medical");
    await page.getByText('"Medical" applied.').waitFor();
    await pickOne.waitFor({ state: "hidden" });
    expect(await checked()).toEqual(["true", "true", "true", "true"]);
  });
});

describe("detection rules", () => {
  const TEXT = "Becker & Partner vertreten Anna Schmidt im Projekt Falkenflug.";

  beforeEach(async () => {
    for (const rule of (await suite.standin.api<{ rules: { id: string }[] }>("GET", "/rules")).rules) {
      await suite.standin.api("DELETE", `/rules/${rule.id}`);
    }
  });

  async function openRules(): Promise<Page> {
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    await page.getByText("No rules yet.", { exact: false }).waitFor();
    return page;
  }

  it("adds, switches off and deletes rules, and the next run follows each step", async () => {
    const page = await openRules();
    await page.getByRole("button", { name: "Add rule" }).click();
    const dialog = page.getByRole("dialog", { name: "Add detection rule" });
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("rule-term");
    await dialog.getByRole("textbox", { name: "Term" }).fill("Becker & Partner");
    await dialog.getByRole("button", { name: "Save" }).click();
    await page.getByText("Rule added. It applies on the next detection run.").waitFor();

    await page.getByRole("button", { name: "Add rule" }).click();
    await dialog.getByRole("textbox", { name: "Term" }).fill("Falkenflug");
    await choose(page, "Rule type", "Always flag");
    await choose(page, "Flag as", "Custom type…");
    await dialog.getByRole("textbox", { name: "Type name" }).fill("projekt");
    expect(await dialog.getByRole("textbox", { name: "Type name" }).inputValue()).toBe("PROJEKT");
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.waitFor({ state: "hidden" });
    await page.getByText("[PROJEKT]").waitFor();

    await page.getByRole("button", { name: "Add rule" }).click();
    await dialog.getByRole("textbox", { name: "Term" }).fill("falkenflug");
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.getByRole("alert").filter({ hasText: "This rule already exists, or the term is on the opposite list." }).waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await page.screenshot({ path: screenshotPath("settings-rules-light-en"), fullPage: true });

    let detections = await detectionsOf(TEXT);
    expect(detections.find((d) => d.text.includes("Becker"))?.status).toBe("rejected");
    const flagged = detections.find((d) => d.text === "Falkenflug");
    expect(JSON.parse(flagged?.metadata_json ?? "{}").custom_label).toBe("PROJEKT");

    const switches = page.getByRole("switch", { name: "Rule enabled" });
    await switches.nth(1).click();
    await expect.poll(() => switches.nth(1).getAttribute("aria-checked")).toBe("false");
    detections = await detectionsOf(TEXT);
    expect(detections.some((d) => d.text === "Falkenflug")).toBe(false);

    page.once("dialog", (question) => void question.dismiss());
    await page.getByRole("button", { name: "Delete" }).first().click();
    expect((await suite.standin.api<{ rules: unknown[] }>("GET", "/rules")).rules).toHaveLength(2);
    page.once("dialog", (question) => {
      expect(question.message()).toBe('Delete the rule for "Becker & Partner"? Already reviewed documents keep their decisions.');
      void question.accept();
    });
    await page.getByRole("button", { name: "Delete" }).first().click();
    await page.getByText("Rule deleted.").waitFor();
    detections = await detectionsOf(TEXT);
    expect(detections.find((d) => d.text.includes("Becker"))?.status).toBe("pending");
  });

  it.each([
    { language: "en", t: en, colorScheme: "light" },
    { language: "de", t: de, colorScheme: "dark" },
  ] as const)("says in the form that a custom type name starts with a letter ($language)", async ({ language, t, colorScheme }) => {
    await suite.standin.putSetting("ui_language", language);
    try {
      const page = await (await browser.newContext({ colorScheme })).newPage();
      await page.goto(`${suite.standin.origin}/`);
      await page.getByRole("tab", { name: t.tabs.settings, exact: true }).click();
      await page.getByRole("button", { name: t.settings.groupDetection, exact: true }).click();
      await page.getByRole("button", { name: t.settings.rules.add }).click();
      const dialog = page.getByRole("dialog", { name: t.settings.rules.addTitle });
      await dialog.getByRole("textbox", { name: t.settings.rules.term }).fill("Falkenflug");
      await choose(page, t.settings.rules.kindLabel, t.settings.rules.kind.always_flag);
      await choose(page, t.settings.rules.typeTarget, t.settings.rules.customType);
      await dialog.getByText(t.settings.rules.labelHint).waitFor();
      const name = dialog.getByRole("textbox", { name: t.settings.rules.labelField });
      const save = dialog.getByRole("button", { name: t.common.save });
      await name.fill("_geheim");
      await dialog.getByRole("alert").filter({ hasText: t.settings.rules.importErrors.bad_label }).waitFor();
      expect(await save.isDisabled()).toBe(true);
      await page.screenshot({ path: screenshotPath(`settings-rule-label-${colorScheme}-${language}`) });
      await name.fill("geheim");
      await expect.poll(() => dialog.getByRole("alert").textContent()).toBe("");
      await save.click();
      await dialog.waitFor({ state: "hidden" });
      expect((await suite.standin.api<{ rules: { label: string | null }[] }>("GET", "/rules")).rules.map((rule) => rule.label)).toEqual(["GEHEIM"]);
    } finally {
      await suite.standin.putSetting("ui_language", "en");
    }
  });

  it("switching off two rules quickly while the first switch's list read is slow ends with both off", async () => {
    for (const term of ["Anna Schmidt", "Falkenflug"]) {
      await suite.standin.api("POST", "/rules", { term, kind: "always_flag", pii_type: "PERSON", case_sensitive: false, whole_word: true, rule_type: "term", label: null });
    }
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    const switches = page.getByRole("switch", { name: "Rule enabled" });
    await expect.poll(() => switches.count()).toBe(2);
    // Every list read between the first switch and the second is answered as the backend was when
    // it arrived, but only once released.
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    let switchesSent = 0;
    let taken = 0;
    let fetched = 0;
    let answered = 0;
    await page.route(/\/api\/rules(\/[^/?]+)?$/, async (route) => {
      const method = route.request().method();
      if (method === "PATCH") switchesSent += 1;
      if (method !== "GET" || switchesSent !== 1) return route.fallback();
      taken += 1;
      const response = await route.fetch();
      fetched += 1;
      await gate;
      await route.fulfill({ response });
      answered += 1;
    });
    await switches.nth(0).click();
    // Every read held so far holds the state from before the second switch.
    await expect.poll(() => fetched > 0 && fetched === taken).toBe(true);
    await switches.nth(1).click();
    expect(await switches.nth(1).getAttribute("aria-checked")).toBe("false");
    release();
    await expect.poll(async () => (await suite.standin.api<{ rules: { enabled: boolean }[] }>("GET", "/rules")).rules.map((rule) => rule.enabled)).toEqual([false, false]);
    await expect.poll(() => answered).toBe(taken);
    await expect.poll(async () => [await switches.nth(0).getAttribute("aria-checked"), await switches.nth(1).getAttribute("aria-checked")]).toEqual(["false", "false"]);
  });

  // The backend does the change and answers 200 with a body of another shape: the screen ends as the
  // backend is, without a failure message for a change that was made.
  describe("a change answered in a shape the page cannot read", () => {
    const unreadable = (page: Page, url: RegExp, method: string) =>
      page.route(url, async (route) => {
        if (route.request().method() !== method) return route.fallback();
        const response = await route.fetch();
        await route.fulfill({ response, json: { rule: "switched", ui_language: 5 } });
      });
    const unreadableToast = (page: Page) => page.getByText(en.apiErrors.unexpectedAnswer).waitFor();

    it("of a rule switch shows the rule as the backend runs it", async () => {
      await suite.standin.api("POST", "/rules", { term: "Falkenflug", kind: "always_flag", pii_type: "OTHER", case_sensitive: false, whole_word: true, rule_type: "term", label: null });
      const page = await openSettings();
      await page.getByRole("button", { name: "Detection", exact: true }).click();
      const enabled = page.getByRole("switch", { name: "Rule enabled" });
      await expect.poll(() => enabled.getAttribute("aria-checked")).toBe("true");
      await unreadable(page, /\/api\/rules\/[^/]+$/, "PATCH");
      await enabled.click();
      await unreadableToast(page);
      await expect.poll(async () => (await suite.standin.api<{ rules: { enabled: boolean }[] }>("GET", "/rules")).rules[0].enabled).toBe(false);
      await expect.poll(() => enabled.getAttribute("aria-checked")).toBe("false");
      expect(await page.getByText("Error", { exact: true }).count()).toBe(0);
    });

    it("of a new rule closes the dialog and lists the rule once", async () => {
      const page = await openRules();
      await unreadable(page, /\/api\/rules$/, "POST");
      await page.getByRole("button", { name: "Add rule" }).click();
      const dialog = page.getByRole("dialog", { name: "Add detection rule" });
      await dialog.getByRole("textbox", { name: "Term" }).fill("Falkenflug");
      await dialog.getByRole("button", { name: "Save" }).click();
      await unreadableToast(page);
      await dialog.waitFor({ state: "hidden" });
      await page.getByText("Falkenflug", { exact: true }).waitFor();
      expect((await suite.standin.api<{ rules: unknown[] }>("GET", "/rules")).rules).toHaveLength(1);
    });

    it("of a setting is saved, and the select shows the stored value", async () => {
      await suite.standin.putSetting("detection_depth", "thorough");
      const page = await openSettings();
      await page.getByRole("button", { name: "Detection", exact: true }).click();
      await unreadable(page, /\/api\/settings$/, "PUT");
      await choose(page, "Detection Depth", "Fast");
      await savedToasts(page, 1);
      expect((await suite.standin.api<Record<string, unknown>>("GET", "/settings")).detection_depth).toBe("fast");
      expect(await page.getByRole("combobox", { name: "Detection Depth" }).textContent()).toBe("Fast");
      expect(await page.getByText("Couldn't save settings. Please try again.").count()).toBe(0);
    });
  });

  it("at its limit of 500 rules, the list reaches its last rule, switches it off and deletes it", async () => {
    const terms = Array.from({ length: 500 }, (_, i) => `Regel${String(i).padStart(3, "0")}`);
    for (const term of terms) {
      await suite.standin.api("POST", "/rules", { term, kind: "never_flag", pii_type: null, case_sensitive: false, whole_word: true, rule_type: "term", label: null });
    }
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    const first = page.getByRole("listitem").filter({ hasText: terms[0] });
    await first.waitFor();
    // The list scrolls in its own box; its last row is found by scrolling there, as a person would.
    await first.hover();
    const last = page.getByRole("listitem").filter({ hasText: terms[499] });
    await expect.poll(async () => {
      await page.mouse.wheel(0, 4000);
      return last.count();
    }, { timeout: 20_000 }).toBe(1);
    await last.getByRole("switch", { name: "Rule enabled" }).click();
    await expect.poll(() => last.getByRole("switch", { name: "Rule enabled" }).getAttribute("aria-checked"), { timeout: 20_000 }).toBe("false");
    const stored = (await suite.standin.api<{ rules: { term: string; enabled: boolean }[] }>("GET", "/rules")).rules;
    expect(stored.filter((rule) => !rule.enabled).map((rule) => rule.term)).toEqual([terms[499]]);

    page.once("dialog", (question) => void question.accept());
    await last.getByRole("button", { name: "Delete" }).click();
    await page.getByText("Rule deleted.").waitFor();
    await expect.poll(() => last.count(), { timeout: 20_000 }).toBe(0);
    expect((await suite.standin.api<{ rules: { term: string }[] }>("GET", "/rules")).rules.map((rule) => rule.term)).toEqual(terms.slice(0, 499));
    await page.getByRole("listitem").filter({ hasText: terms[498] }).waitFor();
  });

  it("brings a rule added to a long list into view", async () => {
    await removeAllRules();
    for (let i = 0; i < 499; i++) {
      const term = `Eintrag${String(i).padStart(3, "0")}`;
      await suite.standin.api("POST", "/rules", { term, kind: "never_flag", pii_type: null, case_sensitive: false, whole_word: true, rule_type: "term", label: null });
    }
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    await page.getByRole("listitem").filter({ hasText: "Eintrag000" }).waitFor();
    await page.getByRole("button", { name: "Add rule" }).click();
    const dialog = page.getByRole("dialog", { name: "Add detection rule" });
    await dialog.getByRole("textbox", { name: "Term" }).fill("Zuletzt Hinzugefügt");
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.waitFor({ state: "hidden" });
    // The new row is drawn and stands inside the list's scrolling box.
    const row = page.getByRole("listitem").filter({ hasText: "Zuletzt Hinzugefügt" });
    await expect.poll(async () => {
      if ((await row.count()) === 0) return false;
      return row.evaluate((item) => {
        const box = item.closest(".overflow-y-auto")!.getBoundingClientRect();
        const rect = item.getBoundingClientRect();
        return rect.top >= box.top - 1 && rect.bottom <= box.bottom + 1;
      });
    }).toBe(true);
    await removeAllRules();
  });

  it("imports a CSV with row problems, exports the list, and shows a failed load with a retry", async () => {
    const page = await openRules();
    const csv = ["term,kind,pii_type", "Anna Schmidt,never_flag,", "x,never_flag,", "Falkenflug,always_flag,ORGANIZATION", "Odd,maybe,"].join("\n");
    await page.locator('input[type="file"]').setInputFiles({ name: "rules.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
    await page.getByText("2 imported, 0 skipped, 2 rows with problems.").waitFor();
    await page.getByText("Row 3: term too short (min. 2 characters)", { exact: false }).waitFor();
    await page.getByText("Row 5: unknown rule type", { exact: false }).waitFor();
    await page.getByText("Falkenflug", { exact: true }).waitFor();
    const detections = await detectionsOf(TEXT);
    expect(detections.find((d) => d.text === "Anna Schmidt")?.status).toBe("rejected");
    expect(detections.find((d) => d.text === "Falkenflug")?.pii_type).toBe("ORGANIZATION");

    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Export CSV" }).click();
    const file = await download;
    expect(file.suggestedFilename()).toBe("quelda_rules.csv");
    const exported = readFileSync((await file.path())!, "utf8");
    expect(exported).toContain("Anna Schmidt");
    expect(exported).toContain("Falkenflug");

    let failing = true;
    await page.route("**/api/rules", async (route) => {
      if (failing) await route.fulfill({ status: 500, body: "{}" });
      else await route.fallback();
    });
    await page.getByRole("button", { name: "General", exact: true }).click();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    await page.getByRole("alert").filter({ hasText: "Couldn't load the rules." }).waitFor();
    expect(await page.getByText("No rules yet.", { exact: false }).count()).toBe(0);
    expect(await page.getByRole("button", { name: "Export CSV" }).isEnabled()).toBe(true);
    failing = false;
    await page.getByRole("button", { name: "Retry" }).click();
    await page.getByText("Anna Schmidt", { exact: true }).waitFor();
    expect(await page.getByRole("alert").filter({ hasText: "Couldn't load the rules." }).count()).toBe(0);
  });
});

describe("rule failures in German", () => {
  beforeEach(async () => {
    await removeAllRules();
  });

  it("names the cause of a refused rule and of each broken CSV row", async () => {
    await suite.standin.putSetting("ui_language", "de");
    const page = await (await browser.newContext({ locale: "de-DE", colorScheme: "dark" })).newPage();
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("tab", { name: "Einstellungen", exact: true }).click();
    await page.getByRole("button", { name: "Erkennung", exact: true }).click();

    const dialog = page.getByRole("dialog", { name: "Erkennungsregel hinzufügen" });
    const customType = async (label: string) => {
      await dialog.getByRole("textbox", { name: "Begriff" }).fill("Falkenflug");
      await choose(page, "Regelart", "Immer markieren");
      await choose(page, "Markieren als", "Eigener Typ…");
      await dialog.getByRole("textbox", { name: "Typname" }).fill(label);
    };
    // A type name with a digit is caught in the form, before anything is sent; the others by the backend.
    const refusals: [string, () => Promise<void>, string, boolean][] = [
      ["a broken pattern", async () => {
        await choose(page, "Abgleich nach", "Muster (RegEx)");
        await dialog.getByRole("textbox", { name: "Muster" }).fill("AZ-(\\d{4}");
      }, "Die Regel ist ungültig: Ungültiges Muster.", true],
      ["a type name with a digit", () => customType("mandant1"), "Ungültiger Typname (", false],
      ["a reserved type name", () => customType("person"), "Die Regel ist ungültig: Typname ist reserviert.", true],
    ];
    for (const [, fill, line, sent] of refusals) {
      await page.getByRole("button", { name: "Regel hinzufügen" }).click();
      await fill();
      if (sent) await dialog.getByRole("button", { name: "Speichern" }).click();
      await dialog.getByRole("alert").filter({ hasText: line }).waitFor();
      await dialog.getByRole("button", { name: "Abbrechen" }).click();
      await dialog.waitFor({ state: "hidden" });
    }

    const csv = ['term,kind,pii_type', 'Anna Schmidt,never_flag,,extra', '"Becker,never_flag,'].join("\n");
    await page.locator('input[type="file"]').setInputFiles({ name: "rules.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
    await page.getByText("0 importiert, 0 übersprungen, 2 Zeilen mit Problemen.").waitFor();
    await page.getByText("Zeile 2: mehr Zellen, als die Kopfzeile Spalten hat", { exact: false }).waitFor();
    await page.getByText("Zeile 3: ein Anführungszeichen wird nicht geschlossen", { exact: false }).waitFor();
    expect(await page.getByText(/unclosed_quote|too_many_cells/).count()).toBe(0);
    await page.screenshot({ path: screenshotPath("settings-rule-failures-dark-de") });

    // A change the backend refuses says which change failed, not only "Fehler".
    await page.locator('input[type="file"]').setInputFiles({ name: "rules.csv", mimeType: "text/csv", buffer: Buffer.from("term,kind,pii_type\nFalkenstein,never_flag,\n") });
    const toggle = page.getByRole("switch", { name: "Regel aktiv" });
    await toggle.waitFor();
    await page.route("**/api/rules/**", (route) => (route.request().method() === "GET" ? route.fallback() : route.fulfill({ status: 500, body: "{}" })));
    await toggle.click();
    await page.getByText("Die Regel konnte nicht umgeschaltet werden. Bitte versuchen Sie es erneut.").waitFor();
    await page.locator('input[type="file"]').setInputFiles({ name: "rules.csv", mimeType: "text/csv", buffer: Buffer.from("term,kind,pii_type\nQuellborn,never_flag,\n") });
    await page.getByText("Die Regeln konnten nicht importiert werden. Bitte versuchen Sie es erneut.").waitFor();
    expect(await page.getByText("Fehler", { exact: true }).count()).toBe(0);
  });

  it("writes a rule import's summary on screen in the language chosen after it, its count in the plural it takes", async () => {
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    const csv = ["term,kind,pii_type", "Anna Schmidt,never_flag,", '"Becker,never_flag,'].join("\n");
    await page.locator('input[type="file"]').setInputFiles({ name: "rules.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
    const summary = page.locator("[data-sonner-toast]").filter({ hasText: "1 imported, 0 skipped, 1 row with problems." });
    await summary.getByText("Row 3: a quotation mark is not closed").waitFor();
    // The pointer rests on the toast, which holds it on screen; the language is chosen with the keyboard.
    await summary.hover();
    await page.getByRole("button", { name: "General", exact: true }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("combobox", { name: "Language", exact: true }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("option", { name: "Deutsch", exact: true }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("tab", { name: "Einstellungen", exact: true }).waitFor();
    const german = page.locator("[data-sonner-toast]").filter({ hasText: "1 importiert, 0 übersprungen, 1 Zeile mit Problemen." });
    await german.getByText("Zeile 3: ein Anführungszeichen wird nicht geschlossen").waitFor();
    expect(await page.locator("[data-sonner-toast]").filter({ hasText: /Row 3|not closed|row with problems/ }).count()).toBe(0);
  });
});

describe("detection profiles and presets", () => {
  beforeEach(async () => {
    await removeAllRules();
    for (const profile of (await suite.standin.api<{ profiles: { id: string }[] }>("GET", "/profiles")).profiles) {
      await suite.standin.api("DELETE", `/profiles/${profile.id}`);
    }
    await suite.standin.putSetting("detection_depth", "thorough");
  });

  it("saves, updates, applies, renames and deletes a profile, and asks before a preset switches a client rule off", async () => {
    await suite.standin.api("POST", "/rules", { term: "Falkenflug", kind: "always_flag", pii_type: "ORGANIZATION", case_sensitive: false, whole_word: true, rule_type: "term", label: null });
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    const select = page.getByRole("combobox", { name: "Detection profiles", exact: true });
    await expect.poll(() => select.textContent()).toBe("Custom");

    await page.getByRole("button", { name: "Save as new" }).click();
    const naming = page.getByRole("dialog", { name: "Save current setup as a profile" });
    await naming.getByRole("textbox", { name: "Name" }).fill("  Client work ");
    await naming.getByRole("button", { name: "Save" }).click();
    await page.getByText('Saved as "Client work".').waitFor();
    await expect.poll(() => select.textContent()).toBe("Client work");

    await choose(page, "Detection Depth", "Fast");
    await expect.poll(() => select.textContent()).toBe("Client work · modified");
    await page.getByRole("button", { name: "Profile actions" }).click();
    await page.getByRole("menuitem", { name: 'Update "Client work" with current settings' }).click();
    await page.getByText('"Client work" updated.').waitFor();
    await expect.poll(() => select.textContent()).toBe("Client work");

    page.once("dialog", (question) => void question.dismiss());
    await choose(page, "Detection profiles", "Legal");
    await expect.poll(() => select.textContent()).toBe("Client work");
    expect((await suite.standin.api<Record<string, unknown>>("GET", "/settings")).detection_depth).toBe("fast");
    page.once("dialog", (question) => {
      expect(question.message()).toContain("switches off 1 always-flag rule.");
      void question.accept();
    });
    await choose(page, "Detection profiles", "Legal");
    await page.getByText('"Legal" applied.').waitFor();
    await page.getByText("1 rule switched off. Presets carry no rules.").waitFor();
    await expect.poll(() => select.textContent()).toBe("Legal");
    await expect.poll(() => page.getByRole("switch", { name: "Rule enabled" }).getAttribute("aria-checked")).toBe("false");
    expect(await suite.standin.api<Record<string, unknown>>("GET", "/settings")).toMatchObject({ detection_depth: "thorough", detection_language: "both" });

    await choose(page, "Detection profiles", "Client work");
    await page.getByText('"Client work" applied.').waitFor();
    await expect.poll(() => page.getByRole("switch", { name: "Rule enabled" }).getAttribute("aria-checked")).toBe("true");
    expect((await suite.standin.api<Record<string, unknown>>("GET", "/settings")).detection_depth).toBe("fast");
    await page.screenshot({ path: screenshotPath("settings-profiles-light-en"), fullPage: true });

    await page.getByRole("button", { name: "Profile actions" }).click();
    await page.getByRole("menuitem", { name: "Rename" }).click();
    const renaming = page.getByRole("dialog", { name: "Rename profile" });
    await renaming.getByRole("textbox", { name: "Name" }).fill("Client work 2");
    await renaming.getByRole("button", { name: "Save" }).click();
    await page.getByText("Profile renamed.").waitFor();
    await expect.poll(() => select.textContent()).toBe("Client work 2");

    page.once("dialog", (question) => {
      expect(question.message()).toBe('Delete the profile "Client work 2"? Documents and rules are not affected.');
      void question.accept();
    });
    await page.getByRole("button", { name: "Profile actions" }).click();
    await page.getByRole("menuitem", { name: "Delete" }).click();
    await expect.poll(() => select.textContent()).toBe("Custom");
    expect((await suite.standin.api<{ profiles: unknown[] }>("GET", "/profiles")).profiles).toHaveLength(0);
  });

  it("applies the drifted profile again when it is chosen again, and names and acts on the profile just applied", async () => {
    const setup = { pii_types: ["PERSON", "EMAIL"], threshold: 0.5, detection_language: "both", detection_depth: "thorough", rule_ids: [] };
    await suite.standin.api("POST", "/profiles", { name: "Work", ...setup });
    await suite.standin.api("POST", "/profiles", { name: "Work copy", ...setup });
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    const select = page.getByRole("combobox", { name: "Detection profiles", exact: true });

    // Two profiles hold the same values: the one applied is the one named.
    await choose(page, "Detection profiles", "Work copy");
    await page.getByText('"Work copy" applied.').waitFor();
    await expect.poll(() => select.textContent()).toBe("Work copy");
    await page.getByRole("button", { name: "Profile actions" }).click();
    await page.getByRole("menuitem", { name: "Rename" }).click();
    const renaming = page.getByRole("dialog", { name: "Rename profile" });
    expect(await renaming.getByRole("textbox", { name: "Name" }).inputValue()).toBe("Work copy");
    await renaming.getByRole("button", { name: "Cancel" }).click();

    await choose(page, "Detection Depth", "Fast");
    await expect.poll(() => select.textContent()).toBe("Work copy · modified");
    await choose(page, "Detection profiles", "Work copy");
    await expect.poll(() => page.getByText('"Work copy" applied.').count()).toBe(2);
    await expect.poll(() => select.textContent()).toBe("Work copy");
    expect((await suite.standin.api<Record<string, unknown>>("GET", "/settings")).detection_depth).toBe("thorough");
    expect(await page.getByRole("combobox", { name: "Detection Depth", exact: true }).textContent()).toBe("Thorough");

    // After a preset nothing is anchored: the menu acts on the profile the select names.
    await choose(page, "Detection profiles", "Legal");
    await page.getByText('"Legal" applied.').waitFor();
    await choose(page, "Detection profiles", "Work");
    await page.getByText('"Work" applied.').waitFor();
    await expect.poll(() => select.textContent()).toBe("Work");
    page.once("dialog", (question) => {
      expect(question.message()).toBe('Delete the profile "Work"? Documents and rules are not affected.');
      void question.accept();
    });
    await page.getByRole("button", { name: "Profile actions" }).click();
    await page.getByRole("menuitem", { name: "Delete" }).click();
    await expect.poll(() => select.textContent()).toBe("Work copy");
    expect((await suite.standin.api<{ profiles: { name: string }[] }>("GET", "/profiles")).profiles.map((p) => p.name)).toEqual(["Work copy"]);
  });

  it("saves as a profile what the screen shows: choices still on their way, and no list while every type is unticked", async () => {
    await suite.standin.putSetting("default_pii_types", ["PERSON", "EMAIL"]);
    await suite.standin.putSetting("default_threshold", "0.5");
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    const release = await holdNextSettingsAnswer(page);
    await page.getByRole("checkbox", { name: "IBAN", exact: true }).click();
    await page.getByRole("slider", { name: "Default Sensitivity" }).focus();
    await page.keyboard.press("ArrowRight");
    await page.getByText("Balanced (55%)").waitFor();
    await page.getByRole("button", { name: "Save as new" }).click();
    const naming = page.getByRole("dialog", { name: "Save current setup as a profile" });
    await naming.getByRole("textbox", { name: "Name" }).fill("Pending");
    await naming.getByRole("button", { name: "Save" }).click();
    release();
    await page.getByText('Saved as "Pending".').waitFor();
    const saved = (await suite.standin.api<{ profiles: { name: string; pii_types: string[]; threshold: number }[] }>("GET", "/profiles")).profiles;
    expect(saved.map((p) => [p.name, p.pii_types, p.threshold])).toEqual([["Pending", ["PERSON", "EMAIL", "IBAN"], 0.55]]);

    await page.getByRole("button", { name: "Select all" }).click();
    await page.getByRole("button", { name: "Deselect all" }).click();
    await page.getByRole("status").filter({ hasText: "Select at least one type" }).waitFor();
    await page.getByRole("button", { name: "Save as new" }).click();
    await page.getByText("Select at least one default PII type first", { exact: false }).waitFor();
    expect(await page.getByRole("dialog").count()).toBe(0);
    expect((await suite.standin.api<{ profiles: unknown[] }>("GET", "/profiles")).profiles).toHaveLength(1);
  });

  it("reports the rules of a profile that no longer exist", async () => {
    await suite.standin.api("POST", "/profiles", {
      name: "Old setup",
      pii_types: ["PERSON"],
      threshold: 0.6,
      detection_language: "de",
      detection_depth: "fast",
      rule_ids: ["deleted-rule"],
    });
    const page = await openSettings();
    await page.getByRole("button", { name: "Detection", exact: true }).click();
    await choose(page, "Detection profiles", "Old setup");
    await page.getByText("1 rule in this profile no longer exists and was skipped.").waitFor();
    await expect.poll(() => page.getByRole("slider", { name: "Default Sensitivity" }).getAttribute("aria-valuenow")).toBe("0.6");
  });
});
