// From a reviewed document to the anonymized result, its copies and exports and the mapping, in
// Chromium against the stand-in backend.
import type { Download, Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { screenshotPath, standinSuite } from "./harness";

const LETTER = [
  "Dear Anna Schmidt,",
  "please send the contract to anna.schmidt@example.org or call +49 30 1234567.",
  "Anna Schmidt will pay to DE89 3704 0044 0532 0130 00.",
].join("\n");
const PREAMBLE_END = "with real data.\n\n---\n\n";

const suite = standinSuite();
const { browser } = suite;

async function openApp(): Promise<Page> {
  const page = await (await browser.newContext({ clipboard: true })).newPage();
  await page.goto(`${suite.standin.origin}/`);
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
  it("shows the result and mapping, copies for a model, saves the text twice and exports the mapping", async () => {
    const page = await openApp();
    await page.getByRole("textbox", { name: "Paste or type text here..." }).fill(LETTER);
    await page.getByRole("button", { name: "Load Text" }).click();
    await detect(page);
    expect(await page.getByText(/PII detections ready/).textContent()).toMatch(/^\d+ PII detections ready/);
    await anonymize(page);
    await page.getByText("Document anonymized.", { exact: false }).waitFor();
    const marks = await page.locator("[data-placeholder-text] mark").allTextContents();
    expect(marks).toContain("[PERSON_1]");
    expect(marks).toContain("[EMAIL_1]");
    const mapping = page.getByRole("region", { name: "Mapping" });
    expect(await mapping.getByRole("button", { name: /^Person/ }).getAttribute("aria-expanded")).toBe("true");
    expect(await mapping.getByText("Anna Schmidt", { exact: true }).isVisible()).toBe(true);
    await page.screenshot({ path: screenshotPath("anonymize-result-light-en") });

    // Copy for a language model: the preamble, then the text itself.
    await page.getByRole("button", { name: "Copy for LLM" }).click();
    await page.getByText("Copied! Paste into your AI tool, then come back to de-anonymize.").waitFor();
    const clipboard = await page.evaluate(() => navigator.clipboard.readText());
    expect(clipboard.startsWith("IMPORTANT: The following text contains anonymized placeholders")).toBe(true);
    expect(clipboard.indexOf(PREAMBLE_END) + PREAMBLE_END.length).toBe(242);
    const text = clipboard.slice(242);
    expect(text).toContain("Dear [PERSON_1],");
    expect(text).not.toContain("Anna Schmidt");
    await page.getByRole("button", { name: "Open De-Anonymize" }).waitFor();

    // The text saved twice under the same name, each time whole.
    const first = await saved(page, () => page.getByRole("button", { name: ".txt" }).click());
    const second = await saved(page, () => page.getByRole("button", { name: ".txt" }).click());
    expect([first.name, second.name]).toEqual(["pasted-text_anonymized.txt", "pasted-text_anonymized.txt"]);
    expect(first.text).toBe(text);
    expect(second.text).toBe(text);
    await page.getByText("Saved anonymized .txt").first().waitFor();

    // The mapping as JSON and as CSV, named after the project.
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
    const detections = (await (await fetch(`${suite.standin.origin}/api/documents/${id}/detections`)).json()) as { id: string }[];
    const patched = await fetch(`${suite.standin.origin}/api/documents/${id}/detections/${detections[0].id}`, {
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
