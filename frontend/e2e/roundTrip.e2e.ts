// The whole round trip in the browser: paste a letter, detect, anonymise, take the anonymised
// text to a "model", and restore the model's reply; the guide that walks through it; the
// document list that brings a document back.
import type { Locator, Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { screenshotPath, standinSuite } from "./harness";

const suite = standinSuite();
const { browser } = suite;

const ORIGINALS = ["Anna Schmidt", "Thomas Müller", "anna.schmidt@example.com"];
const LETTER = `Dear Anna Schmidt,\nplease forward this to Thomas Müller and reply to anna.schmidt@example.com.\nKind regards`;

beforeEach(async () => {
  await suite.standin.putSetting("roundtrip_guide_completed", "false");
});

async function openApp(): Promise<Page> {
  const page = await (await browser.newContext({ clipboard: true })).newPage();
  await page.goto(`${suite.standin.origin}/`);
  await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
  return page;
}

/** Pastes the letter, detects and anonymises it through the Anonymize tab; gives the anonymised text. */
async function anonymizeLetter(page: Page): Promise<string> {
  await page.getByRole("textbox", { name: "Paste or type text here..." }).fill(LETTER);
  await page.getByRole("button", { name: "Load Text" }).click();
  await page.getByRole("button", { name: "Detect PII" }).click();
  await page.getByRole("button", { name: "Anonymize", exact: true }).click();
  return anonymizedText(page);
}

async function anonymizedText(page: Page): Promise<string> {
  const result = page.locator("pre").filter({ hasText: /\[PERSON_1\]/ });
  await result.waitFor();
  return result.innerText();
}

/** "Copy for LLM", as a person takes the text to a language model; gives the text after the model instructions. */
async function copyForModel(page: Page): Promise<string> {
  await page.getByRole("button", { name: "Copy for LLM" }).click();
  await page.getByText(/^Copied! Paste into your AI tool/).waitFor();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  return copied.slice(copied.indexOf("\n---\n\n") + "\n---\n\n".length);
}

const guide = (page: Page) => page.getByRole("region", { name: "Round trip guide" });

async function doneSteps(strip: Locator): Promise<string[]> {
  return strip.locator("li[data-done=true]").allInnerTexts();
}

describe("round trip", () => {
  it("restores every original value in a reply that moves the placeholders around", async () => {
    const page = await openApp();
    const shown = await anonymizeLetter(page);
    const anonymized = await copyForModel(page);
    expect(anonymized).toBe(shown);
    for (const original of ORIGINALS) expect(anonymized).not.toContain(original);
    const placeholders = [...new Set(anonymized.match(/\[[A-Z][A-Z_]*_\d+\]/g))];
    expect(placeholders.length).toBe(3);

    // The "model" answers with the placeholders in another order, in text of its own.
    const reply = `Short summary for you.\n${[...placeholders].reverse().map((p, i) => `${i + 1}. Contact ${p} today.`).join("\n")}\nTHANKS!`;
    await page.getByRole("tab", { name: "De-Anonymize", exact: true }).click();
    const pastePanel = page.getByRole("tabpanel", { name: "Paste text" });
    await pastePanel.getByRole("textbox", { name: "Paste text" }).fill(reply);
    await pastePanel.getByRole("button", { name: "De-Anonymize" }).click();
    await page.getByText("3 pseudonyms restored to original data.").waitFor();
    const restored = await page.getByRole("region", { name: "Restored (original data)" }).innerText();
    for (const original of ORIGINALS) expect(restored).toContain(original);
    expect(restored).not.toMatch(/\[[A-Z][A-Z_]*_\d+\]/);
    expect(restored).toContain("Short summary for you.");
    await page.screenshot({ path: screenshotPath("roundtrip-restored-light-en") });
  });

  it("walks through the guide with its sample reply and ends it for good", async () => {
    const page = await openApp();
    await anonymizeLetter(page);
    const strip = guide(page);
    await strip.waitFor();
    expect(await doneSteps(strip)).toEqual(["Text loaded", "Detect PII", "Anonymize"]);
    await page.screenshot({ path: screenshotPath("roundtrip-guide-light-en") });

    await strip.getByRole("button", { name: "Try restore" }).click();
    const pasteBox = page.getByRole("textbox", { name: "Paste text" });
    await pasteBox.waitFor();
    const sample = await pasteBox.inputValue();
    expect(sample).toMatch(/^Thanks\. Please send a short reply to \[PERSON_1\]\. Use \[[A-Z_]+_\d\] for the confirmation/);
    await page.getByRole("button", { name: "De-Anonymize" }).click();
    await page.getByText(/pseudonyms restored to original data\./).waitFor();
    expect(await page.getByRole("region", { name: "Restored (original data)" }).innerText()).toContain("Anna Schmidt");

    await page.getByRole("tab", { name: "Anonymize", exact: true }).click();
    await strip.waitFor();
    expect(await doneSteps(strip)).toEqual(
      expect.arrayContaining(["Open De-Anonymize", "Try a sample AI response", "Restore placeholders"]),
    );
    await strip.getByRole("button", { name: "Done" }).click();
    await strip.waitFor({ state: "hidden" });
    const settings = (await (await fetch(`${suite.standin.origin}/api/settings`)).json()) as Record<string, unknown>;
    expect(settings.roundtrip_guide_completed).toBe("true");

    // Finished for good: a later paste shows no guide, also after a reload.
    await page.reload();
    await page.getByRole("textbox", { name: "Paste or type text here..." }).fill("Another note for Anna Schmidt.");
    await page.getByRole("button", { name: "Load Text" }).click();
    await page.getByRole("button", { name: "Detect PII" }).waitFor();
    expect(await guide(page).count()).toBe(0);
  });

  it("lists the project's documents to open again, purge and delete", async () => {
    const page = await openApp();
    await anonymizeLetter(page);
    await page.getByRole("button", { name: "New", exact: true }).click();
    const list = page.getByRole("navigation", { name: "Documents" });
    const row = list.getByRole("listitem").filter({ hasText: "Pasted text" }).first();
    await row.waitFor();

    // Opening it again brings its result back, and its mapping with it.
    await row.getByRole("button", { name: /Pasted text/ }).click();
    await anonymizedText(page);
    await page.screenshot({ path: screenshotPath("document-list-light-en") });

    await row.getByRole("button", { name: "Purge originals" }).click();
    const purge = page.getByRole("dialog", { name: "Purge originals?" });
    await purge.getByRole("button", { name: "Purge" }).click();
    await page.getByText("Originals purged").waitFor();
    await page.getByRole("textbox", { name: "Paste or type text here..." }).waitFor();
    await row.getByText("Purged", { exact: true }).waitFor();
    expect(await row.getByRole("button", { name: /Pasted text/ }).isDisabled()).toBe(true);
    expect(await row.getByRole("button", { name: "Purge originals" }).count()).toBe(0);

    // The purged document's mapping still restores.
    await page.getByRole("tab", { name: "De-Anonymize", exact: true }).click();
    await page.getByRole("textbox", { name: "Paste text" }).fill("Hello [PERSON_1]");
    await page.getByRole("button", { name: "De-Anonymize" }).click();
    await page.getByText("1 pseudonym restored to original data.").waitFor();

    await page.getByRole("tab", { name: "Anonymize", exact: true }).click();
    const purgedRow = list.getByRole("listitem").filter({ hasText: "Purged" });
    await purgedRow.getByRole("button", { name: "Delete" }).click();
    await page.getByRole("dialog", { name: "Delete Document" }).getByRole("button", { name: "Delete" }).click();
    await page.getByText("Document deleted").waitFor();
    await purgedRow.waitFor({ state: "detached" });
  });
});
