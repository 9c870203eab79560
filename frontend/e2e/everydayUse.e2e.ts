// The document work as a person meets it, in Chromium against the stand-in: typed text survives a
// failed load, messages and counts read right in both languages, exports and filters do what they
// say, German fits, and notices in front of the tour stay within reach.
import type { Page } from "playwright-core";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { screenshotPath, standinSuite } from "./harness";
import { seedAnonymized } from "./seed";

const suite = standinSuite();
const { browser } = suite;

async function openPage(options: { locale?: string; colorScheme?: "light" | "dark" } = {}): Promise<Page> {
  const page = await (await browser.newContext(options)).newPage();
  await page.goto(`${suite.standin.origin}/`);
  await page.getByRole("banner").waitFor();
  return page;
}

async function useGerman(): Promise<void> {
  await suite.standin.putSetting("ui_language", "de");
}

const pasteBox = (page: Page, name = "Paste or type text here...") => page.getByRole("textbox", { name });

// One only-document project: the singular counts need a mapping of exactly one entry.
const ONE_NAME = "Anna Schmidt";

afterEach(async () => {
  await suite.standin.putSetting("onboarding_completed", "true");
});

describe("the paste draft", () => {
  it("survives failed loads and a visit to Settings until a document is loaded", async () => {
    const page = await openPage();
    const draft = "Sehr geehrte Frau Schmidt,\n\nhier ist mein langer, von Hand getippter Brief.\n";
    await pasteBox(page).fill(draft);

    await page.route("**/api/documents/paste", (route) =>
      route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify({ detail: "The store is full." }) }),
    );
    await page.getByRole("button", { name: "Load Text" }).click();
    // The backend's own English stays in the console: the person reads what failed.
    await page.getByRole("alert").getByText("The text could not be loaded. Please try again.").waitFor();
    expect(await page.getByText("The store is full.").count()).toBe(0);
    expect(await pasteBox(page).inputValue()).toBe(draft);

    // The service down: the load's own text, not the request's technical one.
    await page.unroute("**/api/documents/paste");
    await page.route("**/api/documents/paste", (route) => route.abort("connectionrefused"));
    // The same sentence as before: it is looked for once this load has failed.
    await Promise.all([page.waitForEvent("requestfailed"), page.getByRole("button", { name: "Load Text" }).click()]);
    await page.getByRole("alert").getByText("The text could not be loaded. Please try again.").waitFor();
    expect(await page.getByText(/\[fetch /).count()).toBe(0);
    expect(await pasteBox(page).inputValue()).toBe(draft);

    await page.getByRole("tab", { name: "Settings", exact: true }).click();
    await page.getByRole("tab", { name: "Anonymize", exact: true }).click();
    expect(await pasteBox(page).inputValue()).toBe(draft);
    await page.getByRole("button", { name: "Dismiss" }).click();
    expect(await pasteBox(page).inputValue()).toBe(draft);

    await page.unroute("**/api/documents/paste");
    await page.getByRole("button", { name: "Load Text" }).click();
    await page.getByRole("button", { name: "Detect PII" }).waitFor();
    await page.getByRole("button", { name: "New", exact: true }).click();
    expect(await pasteBox(page).inputValue()).toBe("");
  });

  // Typed, so the box has the focus when the tab goes and takes the box with it; the long one
  // still waits for its pause in typing when the tab is clicked.
  it.each([
    ["a short draft", "", "Typed draft"],
    ["a draft over 20,000 characters", `${"Sehr geehrte Frau Schmidt, ".repeat(1_000)}\n`, "Typed draft"],
  ])("keeps %s typed just before a visit to Settings", async (_case, start, typed) => {
    const page = await openPage();
    const box = pasteBox(page);
    if (start) await box.fill(start);
    await box.press("End");
    await page.keyboard.type(typed);
    await page.getByRole("tab", { name: "Settings", exact: true }).click();
    await page.getByRole("tab", { name: "Anonymize", exact: true }).click();
    expect(await pasteBox(page).inputValue()).toBe(start + typed);
    const digits = String((start + typed).length).replace(/\B(?=(\d{3})+$)/g, ",?");
    await page.getByText(new RegExp(`^${digits} characters$`)).waitFor();
  });

  it("shows a detect answer without content as the network error", async () => {
    const page = await openPage();
    await pasteBox(page).fill("Anna Schmidt wohnt in Berlin.");
    await page.getByRole("button", { name: "Load Text" }).click();
    await page.route("**/api/documents/*/detect", (route) => route.fulfill({ status: 204 }));
    await page.getByRole("button", { name: "Detect PII" }).click();
    await page.getByText("Couldn't reach the local service. Please try again.").waitFor();
    expect(await page.getByText("Detection was interrupted before it finished. Please try again.").count()).toBe(0);
  });
});

describe("counts of one", () => {
  beforeAll(async () => {
    const result = await seedAnonymized(suite.standin.origin, ONE_NAME);
    expect(result.mapping.map((entry) => entry.original_text)).toEqual([ONE_NAME]);
    // A term nothing else finds, so that the rule's own finding is the one kept and counted.
    await suite.standin.api("POST", "/rules", { term: "Kranich", kind: "always_flag", pii_type: "OTHER", case_sensitive: false, whole_word: true, rule_type: "term", label: null });
    const doc = await suite.standin.api<{ id: string }>("POST", "/documents/paste", { text: "Das Stichwort lautet kranich und sonst nichts." });
    await (await fetch(`${suite.standin.origin}/api/documents/${doc.id}/detect`, { method: "POST" })).text();
  });

  it.each([
    {
      language: "en",
      locale: "en-US",
      tabs: { anonymize: "Anonymize", deanonymize: "De-Anonymize", settings: "Settings", detection: "Detection" },
      paste: "Paste or type text here...",
      load: "Load Text",
      character: "1 character",
      entity: "Active mapping: 1 entity. Paste the LLM response below.",
      restored: "1 pseudonym restored to original data.",
      restore: "De-Anonymize",
      hit: /^1 hit · last \d{1,2}\/\d{1,2}\/\d{4}$/,
    },
    {
      language: "de",
      // A browser set to English: the interface language alone decides how numbers and dates read.
      locale: "en-US",
      tabs: { anonymize: "Anonymisieren", deanonymize: "De-Anonymisieren", settings: "Einstellungen", detection: "Erkennung" },
      paste: "Text hier einfügen oder eingeben...",
      load: "Text laden",
      character: "1 Zeichen",
      entity: "Aktive Zuordnung: 1 Entität. Fügen Sie die KI-Antwort unten ein.",
      restored: "1 Pseudonym durch die Originaldaten ersetzt.",
      restore: "De-Anonymisieren",
      hit: /^1 Treffer · zuletzt \d{1,2}\.\d{1,2}\.\d{4}$/,
    },
  ])("reads the singular in $language", async (c) => {
    if (c.language === "de") await useGerman();
    const page = await openPage({ locale: c.locale, colorScheme: c.language === "de" ? "dark" : "light" });
    await page.getByRole("tab", { name: c.tabs.anonymize, exact: true }).waitFor();

    await pasteBox(page, c.paste).fill("A");
    await page.getByRole("button", { name: c.load }).click();
    await page.getByText(c.character, { exact: true }).waitFor();

    await page.getByRole("tab", { name: c.tabs.deanonymize, exact: true }).click();
    await page.getByText(c.entity).waitFor();
    await page.getByRole("textbox").first().fill("[PERSON_1]");
    await page.getByRole("button", { name: c.restore, exact: true }).click();
    await page.getByText(c.restored).waitFor();

    await page.getByRole("tab", { name: c.tabs.settings, exact: true }).click();
    await page.getByRole("button", { name: c.tabs.detection }).click();
    await page.getByText(c.hit).waitFor();
    await page.screenshot({ path: screenshotPath(`singular-${c.language}`), fullPage: true });
  });

  it("writes the detection time in the interface language", async () => {
    await useGerman();
    const page = await openPage({ locale: "de-DE" });
    // The stand-in's runs are quick; the reported time is made 1234 ms on the way.
    await page.route("**/api/documents/*/detect", async (route) => {
      const answer = await route.fetch();
      const body = (await answer.text()).replace(/"duration_ms":\s*\d+/, '"duration_ms":1234');
      await route.fulfill({ response: answer, body });
    });
    await pasteBox(page, "Text hier einfügen oder eingeben...").fill("Sehr geehrte Frau Anna Schmidt, bitte rufen Sie Max Mustermann an.");
    await page.getByRole("button", { name: "Text laden" }).click();
    await page.getByRole("button", { name: "PII erkennen" }).click();
    await page.getByText(/^\d+ PII-Erkennungen? in 1,2 s gefunden$/).waitFor();
  });
});

describe("exports and the processing log", () => {
  beforeAll(async () => {
    await seedAnonymized(suite.standin.origin, "Dear Anna Schmidt, please write to anna.schmidt@example.com.");
  });

  async function openPrivacy(page: Page): Promise<void> {
    await page.getByRole("tab", { name: "Settings", exact: true }).click();
    await page.getByRole("button", { name: "Data & Privacy" }).click();
  }

  it("exports the mapping once for a double click on its menu item", async () => {
    const page = await openPage();
    await openPrivacy(page);
    const exports: string[] = [];
    page.on("request", (request) => {
      if (request.url().includes("/mapping/export")) exports.push(request.url());
    });
    await page.getByRole("button", { name: "Export", exact: true }).click();
    await page.getByRole("menuitem", { name: "JSON" }).dblclick();
    await page.getByText("Mapping exported as JSON.").waitFor();
    expect(exports).toHaveLength(1);

    // On a busy machine the export can be done before the second click reaches the item that is
    // still fading out; a slow fade shows it every time.
    await page.addStyleTag({ content: "[role=menu] { animation-duration: 3s !important; }" });
    await page.getByRole("button", { name: "Export", exact: true }).click();
    const item = page.getByRole("menuitem", { name: "CSV" });
    const box = await item.boundingBox();
    await item.click();
    await page.getByText("Mapping exported as CSV.").waitFor();
    if (box) await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    // A further export, asked for after the fade: a stray one from the late click would come first.
    await page.getByRole("menu").waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Export", exact: true }).click();
    await page.getByRole("menuitem", { name: "JSON" }).click();
    await expect.poll(() => exports.length).toBeGreaterThanOrEqual(3);
    expect(exports.map((url) => new URL(url).searchParams.get("format"))).toEqual(["json", "csv", "json"]);
  });

  it("starts with empty date fields and says when nothing matches the filter", async () => {
    const page = await openPage();
    await openPrivacy(page);
    await page.getByRole("button", { name: "View log" }).click();
    const dialog = page.getByRole("dialog", { name: /Processing log/ });
    await dialog.getByText(/^\d+ entr(y|ies)$/).waitFor();
    expect(await dialog.getByText("No operations recorded yet.").count()).toBe(0);
    const from = dialog.getByLabel("From");
    expect(await from.inputValue()).toBe("");
    expect(await dialog.getByLabel("To").inputValue()).toBe("");
    await from.fill("2099-01-01");
    await dialog.getByText("No operations match the filter.").waitFor();
    expect(await dialog.getByText("No operations recorded yet.").count()).toBe(0);
  });
});

describe("German that fits", () => {
  it("shows every type name of the Default PII Types whole, inside its own column", async () => {
    await useGerman();
    const page = await openPage({ locale: "de-DE" });
    await page.getByRole("tab", { name: "Einstellungen", exact: true }).click();
    await page.getByRole("button", { name: "Erkennung" }).click();
    const name = page.getByText("Handelsregisternummer", { exact: true });
    await name.waitFor();
    const fits = await name.evaluate((element) => {
      const cell = element.closest("label")!.getBoundingClientRect();
      const text = element.getBoundingClientRect();
      const lineHeight = parseFloat(getComputedStyle(element).lineHeight);
      return { inside: text.right <= cell.right + 0.5, oneLine: text.height < lineHeight * 1.5, whole: element.scrollWidth <= element.clientWidth + 0.5 };
    });
    expect(fits).toEqual({ inside: true, oneLine: true, whole: true });
    await page.screenshot({ path: screenshotPath("pii-types-grid-de"), fullPage: true });
  });

  it("marks where the round-trip steps continue and names a pasted text as loaded text", async () => {
    await useGerman();
    await suite.standin.putSetting("roundtrip_guide_completed", "false");
    const page = await openPage({ locale: "de-DE" });
    await pasteBox(page, "Text hier einfügen oder eingeben...").fill("Anna Schmidt wohnt in Berlin.");
    await page.getByRole("button", { name: "Text laden" }).click();
    const strip = page.getByRole("region", { name: "Roundtrip-Anleitung" });
    const steps = strip.getByRole("list");
    await strip.getByRole("listitem").filter({ hasText: "Text geladen" }).waitFor();
    expect(await strip.getByText("Beispiel geladen").count()).toBe(0);
    expect(await strip.getByRole("listitem").filter({ hasText: "Text geladen" }).getAttribute("data-done")).toBe("true");

    // Narrow enough that the steps do not fit: the end is marked, and scrolling moves the mark.
    await page.setViewportSize({ width: 900, height: 800 });
    await expect.poll(() => steps.getAttribute("data-overflow-end")).toBe("true");
    expect(await steps.getAttribute("data-overflow-start")).toBe("false");
    await page.screenshot({ path: screenshotPath("round-trip-strip-de") });
    await steps.evaluate((list) => list.scrollTo({ left: list.scrollWidth }));
    await expect.poll(() => steps.getAttribute("data-overflow-end")).toBe("false");
    expect(await steps.getAttribute("data-overflow-start")).toBe("true");
    await page.setViewportSize({ width: 2400, height: 800 });
    await expect.poll(() => steps.getAttribute("data-overflow-start")).toBe("false");
    expect(await steps.getAttribute("data-overflow-end")).toBe("false");
  });
});

describe("nothing in the way", () => {
  it("offers no update of a profile while the setup is Custom", async () => {
    const page = await openPage();
    await page.getByRole("tab", { name: "Settings", exact: true }).click();
    await page.getByRole("button", { name: "Detection" }).click();
    await page.getByRole("combobox", { name: "Detection profiles" }).filter({ hasText: "Custom" }).waitFor();
    await page.getByRole("button", { name: "Profile actions" }).click();
    await page.getByRole("menuitem", { name: "Rename" }).waitFor();
    expect(await page.getByRole("menuitem", { name: /^Update/ }).count()).toBe(0);
  });

  it("keeps an update notice clickable in front of the tour and beside the key-backup hint after it", async () => {
    await suite.standin.putSetting("onboarding_completed", "false");
    await suite.standin.putSetting("key_backup_done", "false");
    const page = await (await browser.newContext({ showTour: true })).newPage();
    await page.addInitScript(installUpdateBridge, suite.standin.port);
    await page.goto(`http://localhost:${suite.standin.port}/`);

    const tour = page.getByRole("dialog");
    await tour.getByRole("button", { name: "Skip" }).waitFor();
    const install = page.getByRole("button", { name: "Install & restart" });
    await page.getByText("A new version of Quelda is available (v9.9.10).").waitFor();
    // Only the checks a click makes, among them that the button and nothing else takes the pointer.
    await install.click({ trial: true, timeout: 10_000 });
    await page.screenshot({ path: screenshotPath("update-toast-over-tour") });

    await tour.getByRole("button", { name: "Skip" }).click();
    await page.getByText(/Back up your encryption key/).waitFor();
    await install.click({ timeout: 10_000 });
    await page.getByText("Downloading update… 0%").waitFor();
    expect(await page.evaluate(() => (window as unknown as { __installs: number }).__installs)).toBe(1);
  });
});

/** The shell's side as far as the page needs it for an update on offer; the install never ends. */
function installUpdateBridge(port: number): void {
  const w = window as unknown as Record<string, unknown>;
  w.__installs = 0;
  const answers: Record<string, () => unknown> = {
    get_backend_port: () => port,
    get_api_token: () => "e2e-token",
    frontend_booted: () => null,
    is_backend_ready: () => true,
    "plugin:app|version": () => "9.9.9",
    check_native_update: () => ({ version: "9.9.10", notes: null }),
    install_native_update: () => {
      w.__installs = (w.__installs as number) + 1;
      return new Promise(() => undefined);
    },
  };
  w.__QUELDA__ = {
    invoke: async (command: string) => {
      const answer = answers[command];
      if (!answer) throw `Command ${command} not found`;
      return answer();
    },
    listen: async () => () => undefined,
  };
}
