// The Data & Privacy settings in Chromium against the stand-in: key backup and restore, the
// restorability check, mapping destruction with its certificate, the processing log, crash
// reports, and deleting everything. The cases share one stand-in and run in order.
import { existsSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { beforeAll, describe, expect, it } from "vitest";
import { screenshotPath, standinSuite } from "./harness";
import { seedAnonymized } from "./seed";

// Switching crash reporting on leaves a marker in the data folder: a private one, not the home's.
const dataDir = mkdtempSync(join(tmpdir(), "quelda-privacy-e2e-"));
const suite = standinSuite([], { QUELDA_DATA_DIR: dataDir });
const { browser } = suite;

async function call<T = unknown>(path: string, init: { method?: string; body?: unknown } = {}): Promise<T> {
  const response = await fetch(`${suite.standin.origin}/api${path}`, {
    method: init.method ?? "GET",
    headers: { "Content-Type": "application/json" },
    body: init.body === undefined ? undefined : JSON.stringify(init.body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${init.method ?? "GET"} ${path} answered ${response.status}: ${text}`);
  return (text.startsWith("{") || text.startsWith("[") ? JSON.parse(text) : text) as T;
}

async function openPrivacy(options: { locale?: string; colorScheme?: "light" | "dark" } = {}): Promise<Page> {
  const page = await (await browser.newContext(options)).newPage();
  await page.goto(`${suite.standin.origin}/`);
  await page.getByRole("tab", { name: options.locale?.startsWith("de") ? "Einstellungen" : "Settings", exact: true }).click();
  await page.getByRole("button", { name: options.locale?.startsWith("de") ? "Daten & Datenschutz" : "Data & Privacy" }).click();
  return page;
}

async function toast(page: Page, text: string): Promise<void> {
  await page.locator("[data-sonner-toast]").filter({ hasText: text }).first().waitFor();
}

beforeAll(async () => {
  await suite.standin.putSetting("onboarding_completed", "true");
});

describe("data and privacy settings", () => {
  it("backs up the key to a file and restores it from the file's text; wrong keys are refused", async () => {
    const page = await openPrivacy();
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("button", { name: "Back up encryption key" }).click(),
    ]);
    expect(download.suggestedFilename()).toBe("quelda-encryption-key.txt");
    const saved = await readFile((await download.path())!, "utf8");
    expect(saved).toBe((await call<{ key_base64: string }>("/security/key")).key_base64);
    await toast(page, "Encryption key saved");
    expect((await call<{ key_backup_done: string }>("/settings")).key_backup_done).toBe("true");

    // The key never shows in the clear nor reaches form history or spell checking.
    const field = page.getByPlaceholder("Paste your backed-up key");
    expect(await field.evaluate((input: HTMLInputElement) => [input.type, input.autocomplete, input.spellcheck])).toEqual([
      "password",
      "off",
      false,
    ]);
    const restore = page.getByRole("button", { name: "Restore", exact: true });
    await field.fill("   ");
    expect(await restore.isDisabled()).toBe(true);

    await field.fill(`  ${saved}  `);
    await restore.click();
    await toast(page, "Encryption key restored");
    expect(await field.inputValue()).toBe("");

    await field.fill("not a key");
    await restore.click();
    await toast(page, "Could not restore key. Check the value and try again");

    // The guide names the cause, and moves on only after a restore that worked.
    await page.getByRole("button", { name: "Open guide" }).click();
    const guide = page.getByRole("dialog", { name: "Move to a new machine" });
    await guide.getByRole("button", { name: /This is my new machine/ }).click();
    const setup = page.getByRole("dialog", { name: "Setting up this machine" });
    const next = setup.getByRole("button", { name: "Next" });
    const guideField = setup.getByPlaceholder("Paste your backed-up key");
    await guideField.fill("not a key");
    await setup.getByRole("button", { name: "Restore", exact: true }).click();
    await setup.getByRole("alert").filter({ hasText: "That does not look like a key file." }).waitFor();
    expect(await next.isDisabled()).toBe(true);
    await guideField.fill(saved);
    expect(await setup.getByRole("alert").count()).toBe(0);
    await setup.getByRole("button", { name: "Restore", exact: true }).click();
    await setup.getByRole("button", { name: "Restored" }).waitFor();
    await next.click();
    await setup.getByRole("button", { name: "Done" }).click();
    await setup.waitFor({ state: "detached" });
  });

  it("reports restorability: nothing yet, all verified, then the documents that need attention", async () => {
    const page = await openPrivacy();
    const verify = page.getByRole("button", { name: "Verify restorability" });
    await verify.click();
    await toast(page, "No anonymized documents to verify yet.");

    await seedAnonymized(suite.standin.origin, "Dear Anna Schmidt, please call +49 30 1234567.");
    const [{ id, filename }] = await call<{ id: string; filename: string | null }[]>("/projects/default/documents");
    await verify.click();
    await toast(page, "Verified: your 1 anonymized document can be restored.");

    // A detection changed after anonymising leaves the stored mapping behind.
    const [detection] = await call<{ id: string }[]>(`/documents/${id}/detections`);
    await call(`/documents/${id}/detections/${detection.id}`, { method: "PATCH", body: { status: "rejected" } });
    await verify.click();
    const report = page.getByRole("dialog", { name: "Restorability report" });
    await report.getByText("0 of 1 documents verified.", { exact: false }).waitFor();
    await report.getByText(filename || "Untitled document", { exact: true }).waitFor();
    await report.getByText(/The stored mapping no longer covers this document/).waitFor();
    await page.screenshot({ path: screenshotPath("privacy-restorability-report") });
    await report.getByRole("button", { name: "Close" }).first().click();
    await report.waitFor({ state: "detached" });

    // A key that is not the one the stored data was written with is refused.
    await page.getByPlaceholder("Paste your backed-up key").fill(Buffer.alloc(32, 7).toString("base64"));
    await page.getByRole("button", { name: "Restore", exact: true }).click();
    await toast(page, "This key does not match the data already on this machine.");
  });

  it("destroys a mapping only after the typed name and the question, then saves the certificate", async () => {
    const project = await call<{ id: string; name: string }>("/projects", { method: "POST", body: { name: "Case a/b:c" } });
    await seedAnonymized(suite.standin.origin, "Max Mustermann lives in Berlin, max@example.com.", project.id);
    const destroyRequests: string[] = [];
    const page = await openPrivacy();
    page.on("request", (request) => request.url().endsWith("/mapping/destroy") && destroyRequests.push(request.url()));
    await page.getByRole("combobox", { name: "Project name" }).click();
    await page.getByRole("option", { name: "Case a/b:c" }).click();

    // The mapping can be kept as a record before it goes.
    await page.getByRole("button", { name: "Export", exact: true }).click();
    const [mappingFile] = await Promise.all([page.waitForEvent("download"), page.getByRole("menuitem", { name: "JSON" }).click()]);
    expect(mappingFile.suggestedFilename()).toBe("Case a_b_c_mapping.json");

    await page.getByRole("button", { name: "Destroy mapping" }).click();
    const dialog = page.getByRole("dialog", { name: "Destroy the mapping of “Case a/b:c”?" });
    await dialog.getByText(/mapping entries will be destroyed/).waitFor();
    await dialog.getByText("This mapping was exported from Quelda. Exported copies are outside Quelda's reach: delete them yourself.").waitFor();
    const confirm = dialog.getByRole("button", { name: "Destroy mapping" });
    const name = dialog.getByRole("textbox");
    expect(await name.evaluate((input: HTMLInputElement) => [input.autocomplete, input.spellcheck])).toEqual(["off", false]);
    await name.fill("case a/b:c");
    expect(await confirm.isDisabled()).toBe(true);
    await name.fill("  Case a/b:c ");
    expect(await confirm.isEnabled()).toBe(true);

    // Declining the question sends nothing and keeps the dialog as it was.
    const questions: string[] = [];
    page.once("dialog", (question) => {
      questions.push(question.message());
      void question.dismiss();
    });
    await confirm.click();
    await expect.poll(() => questions.length).toBe(1);
    expect(questions[0]).toBe("Really destroy the mapping of “Case a/b:c” irreversibly? De-anonymization will be permanently impossible.");
    expect(destroyRequests).toEqual([]);
    expect(await confirm.isEnabled()).toBe(true);

    page.once("dialog", (question) => void question.accept());
    await confirm.click();
    const done = page.getByRole("dialog", { name: "Mapping destroyed" });
    // The export made above still re-identifies the document: the result does not call it truly anonymized.
    await done
      .getByText(
        /entries were irreversibly deleted\. 1 anonymized document can no longer be re-identified with Quelda\. Exported copies of the mapping still re-identify it until you delete them\./,
      )
      .waitFor();
    expect(await done.getByText(/truly anonymized/).count()).toBe(0);
    await toast(page, "Mapping destroyed:");
    expect(destroyRequests).toHaveLength(1);

    const [certificate] = await Promise.all([
      page.waitForEvent("download"),
      done.getByRole("button", { name: "Destruction certificate (PDF)" }).click(),
    ]);
    expect(certificate.suggestedFilename()).toBe("Case a_b_c_destruction-certificate.pdf");
    expect((await readFile((await certificate.path())!)).subarray(0, 5).toString()).toBe("%PDF-");
    await toast(page, "Destruction certificate saved.");
    await done.getByRole("button", { name: "Close" }).first().click();

    // The section now shows the destruction and offers the certificate again.
    await page.getByText(/The mapping of this project was destroyed by choice on/).waitFor();
    await page.getByRole("button", { name: "Destruction certificate (PDF)" }).waitFor();
    await page.screenshot({ path: screenshotPath("privacy-compliance-destroyed") });
  });

  it("says before a destruction when the mapping was exported, in German", async () => {
    const project = await call<{ id: string }>("/projects", { method: "POST", body: { name: "Akte Weber" } });
    await seedAnonymized(suite.standin.origin, "Max Mustermann lives in Berlin.", project.id);
    await suite.standin.putSetting("ui_language", "de");
    try {
      const warning = "Diese Zuordnungstabelle wurde aus Quelda exportiert. Exportierte Kopien liegen außerhalb der Reichweite von Quelda: Löschen Sie sie selbst.";
      for (const exported of [false, true]) {
        if (exported) await call(`/projects/${project.id}/mapping/export?format=json&lang=de`);
        const page = await openPrivacy({ locale: "de-DE", colorScheme: "dark" });
        await page.getByRole("combobox", { name: "Projektname" }).click();
        await page.getByRole("option", { name: "Akte Weber" }).click();
        const logAnswer = page.waitForResponse((response) => response.url().includes("operation=mapping_exported"));
        await page.getByRole("button", { name: "Zuordnungstabelle vernichten" }).click();
        const dialog = page.getByRole("dialog");
        await dialog.getByText(/Einträge der Zuordnungstabelle werden vernichtet/).waitFor();
        if (exported) {
          await dialog.getByText(warning).waitFor();
          await page.screenshot({ path: screenshotPath("privacy-destroy-exported-dark-de") });
          // The result says the same, and fits the window with its buttons.
          await dialog.getByRole("textbox").fill("Akte Weber");
          page.once("dialog", (question) => void question.accept());
          await dialog.getByRole("button", { name: "Zuordnungstabelle vernichten" }).click();
          const done = page.getByRole("dialog", { name: "Zuordnungstabelle vernichtet" });
          await done
            .getByText(
              "1 anonymisiertes Dokument lässt sich mit Quelda nicht mehr re-identifizieren. Exportierte Kopien der Zuordnungstabelle re-identifizieren es weiterhin, bis Sie sie löschen.",
              { exact: false },
            )
            .waitFor();
          const viewport = page.viewportSize()!;
          for (const part of [done, done.getByRole("button", { name: "Vernichtungszertifikat (PDF)" })]) {
            const box = (await part.boundingBox())!;
            expect(box.y >= 0 && box.x >= 0 && box.y + box.height <= viewport.height && box.x + box.width <= viewport.width).toBe(true);
          }
          await page.screenshot({ path: screenshotPath("privacy-destroyed-exported-dark-de") });
        } else {
          await logAnswer;
          await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
          expect(await dialog.getByText(warning).count()).toBe(0);
        }
        await browser.closeContexts();
      }
    } finally {
      await suite.standin.putSetting("ui_language", "en");
    }
  });

  it("pages and filters the log without repeats, exports it, and shows the chain's state", async () => {
    // Two pages: more than one page of entries, fewer than two.
    const logTotal = async () => (await call<{ total: number }>("/processing-log?limit=1")).total;
    for (let i = 0; (await logTotal()) < 80; i++) await call("/projects", { method: "POST", body: { name: `Bulk ${i}` } });
    const total = await logTotal();
    const page = await openPrivacy();
    await page.getByRole("button", { name: "View log" }).click();
    const log = page.getByRole("dialog", { name: /Processing log/ });
    await log.getByText("Verified", { exact: true }).waitFor();
    await log.getByText(`${total} entries`).waitFor();
    const rows = log.locator("li");
    await expect.poll(() => rows.count()).toBe(50);

    // The export writes an entry of its own at the top of the log before the next page is asked.
    const [file] = await Promise.all([page.waitForEvent("download"), log.getByRole("button", { name: ".csv" }).click()]);
    expect(file.suggestedFilename()).toBe(`processing-log_${new Date().toISOString().slice(0, 10)}.csv`);
    await toast(page, "Processing log exported as CSV.");
    await log.getByRole("button", { name: `Load more (${total - 50} remaining)` }).click();
    // Every entry once: the one the export pushed down is not shown a second time, and the export's
    // own entry, written while the dialog was open, shows at the top and in the count.
    await expect.poll(() => rows.count()).toBe(total + 1);
    await log.getByText(`${total + 1} entries`).waitFor();
    expect(await rows.first().textContent()).toContain("Processing log exported");
    expect(await log.getByRole("button", { name: /Load more/ }).count()).toBe(0);

    const filterPlace = async () => (await log.getByLabel("From").boundingBox())?.y;
    const placeBefore = await filterPlace();
    await log.getByRole("combobox", { name: "All operations" }).click();
    await page.getByRole("option", { name: "Mapping destroyed" }).click();
    // The destructions of the tests before (one in each language).
    const destroyed = (await call<{ total: number }>("/processing-log?operation=mapping_destroyed&limit=1")).total;
    expect(destroyed).toBeGreaterThan(0);
    await expect.poll(() => rows.count()).toBe(destroyed);
    await log.getByText(destroyed === 1 ? "1 entry" : `${destroyed} entries`, { exact: true }).waitFor();
    await log.getByText(/Case a\/b:c · placeholders_destroyed=/).waitFor();
    const tomorrow = new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);
    await log.getByLabel("From").fill(tomorrow);
    await log.getByText("No operations match the filter.").waitFor();
    // The filter row stays where the pointer left it.
    expect(await filterPlace()).toBe(placeBefore);
    await page.screenshot({ path: screenshotPath("privacy-log-filtered") });
    const closeLog = async () => {
      await log.getByRole("button", { name: "Close" }).click();
      await log.waitFor({ state: "detached" });
    };
    await closeLog();

    // Someone with access to the log's storage alters an entry.
    await call("/test/processing-log/tamper", { method: "POST", body: { action: "alter", seq: 3 } });
    await page.getByRole("button", { name: "View log" }).click();
    const badge = log.getByText("Tampered", { exact: true });
    await badge.hover();
    await page.getByRole("tooltip").filter({ hasText: "The hash chain is broken at entry #3." }).first().waitFor();
    await page.screenshot({ path: screenshotPath("privacy-log-tampered") });
    await closeLog();

    // A verification that cannot run is said to be unverified, not left without a word.
    await page.route("**/api/processing-log/verify", (route) => route.abort());
    await page.getByRole("button", { name: "View log" }).click();
    await log.getByText("Not verified", { exact: true }).waitFor();
  });

  it("names what failed, in German, when the backend does not answer or refuses", async () => {
    await suite.standin.putSetting("ui_language", "de");
    try {
      const page = await openPrivacy({ locale: "de-DE" });
      await page.setViewportSize({ width: 1280, height: 800 });
      // No answer at all: the page's fetch fails as when the service is gone. The dialog says the
      // log could not be read, not that it is empty, and reads it from there once the service is back.
      await page.route("**/api/processing-log?*", (route) => route.abort());
      await page.getByRole("button", { name: "Protokoll ansehen" }).click();
      const log = page.getByRole("dialog", { name: /Verarbeitungsprotokoll/ });
      const failure = log.getByRole("alert");
      await failure.getByText("Das Verarbeitungsprotokoll konnte nicht geladen werden. Bitte versuchen Sie es erneut.").waitFor();
      expect(await log.getByText("Noch keine Vorgänge aufgezeichnet.").count()).toBe(0);
      const filterPlace = async () => (await log.getByLabel("Von").boundingBox())?.y;
      const placeBefore = await filterPlace();
      await page.screenshot({ path: screenshotPath("privacy-log-unread-de") });
      await page.unroute("**/api/processing-log?*");
      await failure.getByRole("button", { name: "Erneut versuchen" }).click();
      await log.getByText(/^\d+ Einträge$/).waitFor();
      expect(await log.locator("li").count()).toBeGreaterThan(0);
      expect(await log.getByRole("alert").count()).toBe(0);
      expect(await filterPlace()).toBe(placeBefore);
      await page.keyboard.press("Escape");

      await page.route("**/api/security/delete-all-data", (route) => route.fulfill({ status: 500, json: { detail: "Internal Server Error" } }));
      await page.getByRole("button", { name: "Alle Daten löschen" }).click();
      const dialog = page.getByRole("dialog", { name: "Alle Daten löschen?" });
      await dialog.getByRole("button", { name: "Alle Daten löschen" }).click();
      await toast(page, "Die Daten konnten nicht gelöscht werden. Bitte versuchen Sie es erneut.");
      // The dialog stays for another try.
      await dialog.waitFor();
      expect(await page.locator("[data-sonner-toast]").filter({ hasText: /^(Fehler|Error)$/ }).count()).toBe(0);
      await page.screenshot({ path: screenshotPath("privacy-failures-de") });
    } finally {
      await browser.closeContexts();
      await suite.standin.putSetting("ui_language", "en");
    }
  });

  it("switches crash reporting on and off and shows the sample reports", async () => {
    const page = await openPrivacy();
    const toggle = page.getByRole("switch", { name: "Send crash reports" });
    expect(await toggle.getAttribute("aria-checked")).toBe("false");
    await toggle.click();
    await toast(page, "Settings saved");
    await expect.poll(() => toggle.getAttribute("aria-checked")).toBe("true");
    expect((await call<{ crash_reporting_enabled: string }>("/settings")).crash_reporting_enabled).toBe("true");

    // Reports waiting while the section is away, one from the interface and one the shell wrote, are
    // counted when it is shown again.
    await call("/crash-reports", { method: "POST", body: { error_type: "TypeError", frames: [] } });
    const shellReport = join(dataDir, "crash-reports", "1765000000-host-0123abcd.json");
    mkdirSync(join(dataDir, "crash-reports"), { recursive: true });
    writeFileSync(shellReport, '{"attempts":0}');
    await page.getByRole("button", { name: "General" }).click();
    await page.getByRole("button", { name: "Data & Privacy" }).click();
    await page.getByText("2 reports waiting. Sent on next launch.").waitFor();
    // Switching off hides the count at once; the waiting reports go with it.
    await page.getByRole("switch", { name: "Send crash reports" }).click();
    await expect.poll(() => page.getByText(/report waiting|reports waiting/).count()).toBe(0);
    await expect.poll(async () => (await call<{ crash_reporting_enabled: string }>("/settings")).crash_reporting_enabled).toBe("false");
    expect((await call<{ queued_count: number }>("/crash-reports/status")).queued_count).toBe(0);
    expect(existsSync(shellReport)).toBe(false);

    let sampleRequests = 0;
    page.on("request", (request) => request.url().endsWith("/crash-reports/sample") && sampleRequests++);
    for (let opening = 0; opening < 2; opening++) {
      await page.getByRole("button", { name: "View a sample report" }).click();
      const samples = page.getByRole("dialog", { name: "Exactly what a crash report contains" });
      for (const heading of ["Backend crash", "App host crash", "Interface error"]) {
        await samples.getByRole("heading", { name: heading }).waitFor();
      }
      expect(await samples.locator("pre").first().textContent()).toContain('"source": "backend"');
      if (opening === 0) await page.screenshot({ path: screenshotPath("privacy-crash-samples") });
      await page.keyboard.press("Escape");
      await samples.waitFor({ state: "detached" });
    }
    expect(sampleRequests).toBe(1);
  });

  it("shows the group in both themes and languages", async () => {
    // Both themes and both languages, in two pictures.
    for (const [locale, colorScheme] of [
      ["en-US", "light"],
      ["de-DE", "dark"],
    ] as const) {
      await suite.standin.putSetting("ui_language", locale.slice(0, 2));
      const page = await openPrivacy({ locale, colorScheme });
      await page.getByRole("heading", { level: 3 }).first().waitFor();
      await page.screenshot({ path: screenshotPath(`privacy-group-${colorScheme}-${locale.slice(0, 2)}`), fullPage: true });
      await browser.closeContexts();
    }
    await suite.standin.putSetting("ui_language", "en");
  });

  it("treats an export answer without a key as an error, and a key restored through the move guide ends the recovery banner", async () => {
    await suite.standin.putSetting("key_backup_done", "false");
    const key = (await call<{ key_base64: string }>("/security/key")).key_base64;
    const page = await (await browser.newContext()).newPage();
    // This machine's data waits for another key, as after moving it.
    await page.route("**/api/security/status", (route) => route.fulfill({ json: { has_key: true, key_recovery_needed: true } }));
    const downloads: string[] = [];
    page.on("download", (download) => downloads.push(download.suggestedFilename()));
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("tab", { name: "Settings", exact: true }).click();
    await page.getByRole("button", { name: "Data & Privacy" }).click();

    // Answers that hold no key: no field, nothing in it, an empty text.
    for (const answer of [{}, { key_base64: null }, { key_base64: "" }]) {
      await page.unroute("**/api/security/key");
      await page.route("**/api/security/key", (route) =>
        route.request().method() === "GET" ? route.fulfill({ json: answer }) : route.fallback(),
      );
      const backup = page.getByRole("button", { name: "Back up encryption key" });
      const answered = page.waitForResponse((response) => response.url().endsWith("/api/security/key"));
      await backup.click();
      await answered;
      // The section is busy until the backup has ended, toast and all.
      await expect.poll(() => backup.isEnabled()).toBe(true);
    }
    await toast(page, "Could not save the key backup file. Please try again.");
    expect(downloads).toEqual([]);
    expect(await page.locator("[data-sonner-toast]").filter({ hasText: "Encryption key saved" }).count()).toBe(0);
    expect((await call<{ key_backup_done: string }>("/settings")).key_backup_done).toBe("false");

    // "Guided restore" waits while another operation of the section runs: a backup held back here.
    const banner = page.getByText("Your data was encrypted with a different key.", { exact: false });
    await banner.waitFor();
    let releaseKey: () => void = () => undefined;
    const keyHeld = new Promise<void>((resolve) => (releaseKey = resolve));
    await page.unroute("**/api/security/key");
    await page.route("**/api/security/key", async (route) => {
      if (route.request().method() === "GET") await keyHeld;
      await route.fallback();
    });
    const guided = page.getByRole("button", { name: "Guided restore" });
    await page.getByRole("button", { name: "Back up encryption key" }).click();
    await expect.poll(() => guided.isDisabled()).toBe(true);
    releaseKey();
    await toast(page, "Encryption key saved");
    await expect.poll(() => guided.isDisabled()).toBe(false);

    await page.getByRole("button", { name: "Open guide" }).click();
    await page.getByRole("dialog", { name: "Move to a new machine" }).getByRole("button", { name: /This is my new machine/ }).click();
    const setup = page.getByRole("dialog", { name: "Setting up this machine" });
    await setup.getByPlaceholder("Paste your backed-up key").fill(key);
    await setup.getByRole("button", { name: "Restore", exact: true }).click();
    await setup.getByRole("button", { name: "Restored" }).waitFor();
    await setup.getByRole("button", { name: "Next" }).click();
    await setup.getByRole("button", { name: "Done" }).click();
    await banner.waitFor({ state: "detached" });
  });

  it("deletes all data: the dialog stays while it runs, then the app starts over", async () => {
    const page = await openPrivacy();
    await page.getByRole("button", { name: "Delete all data" }).click();
    const dialog = page.getByRole("dialog", { name: "Delete all data?" });
    await dialog.getByText(/The processing log and any mapping-destruction records/).waitFor();

    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route("**/api/security/delete-all-data", async (route) => {
      await held;
      await route.continue();
    });
    const reloaded = page.waitForEvent("load");
    await dialog.getByRole("button", { name: "Delete all data" }).click();
    await expect.poll(() => dialog.getByRole("button", { name: "Cancel" }).isDisabled()).toBe(true);
    await page.keyboard.press("Escape");
    await page.mouse.click(5, 5);
    expect(await dialog.isVisible()).toBe(true);
    release();

    await reloaded;
    await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
    // Said after the reload, where it can be read.
    await toast(page, "All data deleted");
    const projects = await call<{ id: string }[]>("/projects");
    expect(projects.map((p) => p.id)).toEqual(["default"]);
    const log = await call<{ entries: { operation: string }[] }>("/processing-log");
    expect(log.entries.map((e) => e.operation)).toEqual(["delete_all_data"]);
  });
});
