// From a reviewed document to the anonymized result, its copies and exports and the mapping, in
// Chromium against the stand-in backend.
import type { Download, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { chromiumBrowser, screenshotPath, startStandin, type Standin } from "./harness";

const LETTER = [
  "Dear Anna Schmidt,",
  "please send the contract to anna.schmidt@example.org or call +49 30 1234567.",
  "Anna Schmidt will pay to DE89 3704 0044 0532 0130 00.",
].join("\n");
const PREAMBLE_END = "with real data.\n\n---\n\n";

const browser = chromiumBrowser();
let standin: Standin;

beforeAll(async () => {
  standin = await startStandin();
  await standin.putSetting("ui_language", "en");
});
afterAll(async () => {
  await browser.close();
  await standin.stop();
});

async function openApp(): Promise<Page> {
  const context = await browser.newContext();
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: standin.origin });
  const page = await context.newPage();
  await page.goto(`${standin.origin}/`);
  await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
  return page;
}

async function detect(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Detect PII" }).click();
  await page.getByRole("button", { name: "Anonymize", exact: true }).waitFor();
}

async function anonymize(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Anonymize", exact: true }).click();
  await page.getByRole("button", { name: "Copy for LLM" }).waitFor();
}

async function saved(page: Page, click: () => Promise<void>): Promise<{ name: string; text: string }> {
  const [download] = await Promise.all([page.waitForEvent("download"), click()]);
  return { name: download.suggestedFilename(), text: await readDownload(download) };
}

async function readDownload(download: Download): Promise<string> {
  const stream = await download.createReadStream();
  const chunks: Buffer[] = [];
  for await (const chunk of stream) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks).toString("utf8");
}

describe("anonymising a pasted letter", () => {
  let page: Page;

  it("shows the result with placeholders and the grouped mapping", async () => {
    page = await openApp();
    await page.getByRole("textbox", { name: "Paste or type text here..." }).fill(LETTER);
    await page.getByRole("button", { name: "Load Text" }).click();
    await detect(page);
    expect(await page.getByText(/PII detections ready/).textContent()).toMatch(/^\d+ PII detections ready/);
    await anonymize(page);
    await page.getByText("Document anonymized.", { exact: false }).waitFor();
    const marks = await page.locator("mark").allTextContents();
    expect(marks).toContain("[PERSON_1]");
    expect(marks).toContain("[EMAIL_1]");
    const mapping = page.getByRole("region", { name: "Mapping" });
    expect(await mapping.getByRole("button", { name: /^Person/ }).getAttribute("aria-expanded")).toBe("true");
    expect(await mapping.getByText("Anna Schmidt", { exact: true }).isVisible()).toBe(true);
    await page.screenshot({ path: screenshotPath("anonymize-result-light-en") });
  });

  it("copies the text for a language model with the preamble in front", async () => {
    await page.getByRole("button", { name: "Copy for LLM" }).click();
    await page.getByText("Copied! Paste into your AI tool, then come back to de-anonymize.").waitFor();
    const clipboard = await page.evaluate(() => navigator.clipboard.readText());
    expect(clipboard.startsWith("IMPORTANT: The following text contains anonymized placeholders")).toBe(true);
    const text = clipboard.slice(clipboard.indexOf(PREAMBLE_END) + PREAMBLE_END.length);
    expect(clipboard.indexOf(PREAMBLE_END) + PREAMBLE_END.length).toBe(242);
    expect(text).toContain("Dear [PERSON_1],");
    expect(text).not.toContain("Anna Schmidt");
    await page.getByRole("button", { name: "Open De-Anonymize" }).waitFor();
  });

  it("saves the text twice under the same name, each time the whole text", async () => {
    const first = await saved(page, () => page.getByRole("button", { name: ".txt" }).click());
    const second = await saved(page, () => page.getByRole("button", { name: ".txt" }).click());
    expect([first.name, second.name]).toEqual(["pasted-text_anonymized.txt", "pasted-text_anonymized.txt"]);
    expect(first.text).toContain("[PERSON_1]");
    expect(second.text).toBe(first.text);
    await page.getByText("Saved anonymized .txt").first().waitFor();
  });

  it("exports the mapping as JSON and as CSV", async () => {
    const exportAs = async (item: string) =>
      saved(page, async () => {
        await page.getByRole("button", { name: "Export", exact: true }).click();
        await page.getByRole("menuitem", { name: item }).click();
      });
    const asJson = await exportAs("JSON");
    expect(asJson.name).toBe("Default Project_mapping.json");
    expect(asJson.text).toContain("Anna Schmidt");
    await page.getByText("Mapping exported as JSON.").waitFor();
    const asCsv = await exportAs("CSV (Excel)");
    expect(asCsv.name).toBe("Default Project_mapping.csv");
    expect(asCsv.text).toContain("[PERSON_1]");
    await page.getByText("Mapping exported as CSV.").waitFor();
  });
});

describe("an export after the review changed", () => {
  it("asks to anonymize again instead of saving a stale file", async () => {
    const page = await openApp();
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.getByRole("button", { name: "Open File" }).click()]);
    const uploaded = page.waitForResponse((r) => r.url().endsWith("/api/documents/upload"));
    await chooser.setFiles({ name: "contacts.csv", mimeType: "text/csv", buffer: Buffer.from("name,email\nAnna Schmidt,anna@example.org\n") });
    const { id } = (await (await uploaded).json()) as { id: string };
    await detect(page);
    await anonymize(page);
    // Another window changes the review behind the result's back.
    const detections = (await (await fetch(`${standin.origin}/api/documents/${id}/detections`)).json()) as { id: string }[];
    const patched = await fetch(`${standin.origin}/api/documents/${id}/detections/${detections[0].id}`, {
      method: "PATCH",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ status: "rejected" }),
    });
    expect(patched.ok).toBe(true);
    let downloads = 0;
    page.on("download", () => (downloads += 1));
    await page.getByRole("button", { name: ".csv" }).click();
    await page.getByText("This document changed since it was anonymized. Re-run Anonymize to refresh the output.").waitFor();
    expect(await page.getByRole("button", { name: ".csv" }).isEnabled()).toBe(true);
    expect(downloads).toBe(0);
  });
});
