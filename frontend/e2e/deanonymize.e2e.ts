// The De-Anonymize tab against the stand-in: a model's reply pasted or opened as a file gets the
// original values back from the project's mapping.
import { readFileSync } from "node:fs";
import type { Page, Request } from "playwright-core";
import { beforeAll, describe, expect, it } from "vitest";
import type { AnonymizationResult } from "@/lib/api/types";
import { type ContextOptions, screenshotPath, standinSuite } from "./harness";
import { seedAnonymized } from "./seed";

const suite = standinSuite();
const { browser } = suite;
let seeded: AnonymizationResult;

const LETTER = "Dear Anna Schmidt, please call Thomas Müller and write to anna.schmidt@example.com.";

beforeAll(async () => {
  seeded = await seedAnonymized(suite.standin.origin, LETTER);
});

function placeholderOf(original: string): string {
  const entry = seeded.mapping.find((e) => e.original_text === original);
  if (!entry) throw new Error(`${original} was not anonymised: ${JSON.stringify(seeded.mapping)}`);
  return entry.placeholder;
}

async function openDeanonymize(options: Pick<ContextOptions, "colorScheme" | "clipboard"> = {}): Promise<Page> {
  const page = await (await browser.newContext(options)).newPage();
  await page.goto(`${suite.standin.origin}/`);
  await page.getByRole("tab", { name: "De-Anonymize", exact: true }).click();
  await page.getByText(/^Active mapping: \d+ entities/).waitFor();
  return page;
}

async function openReplyFile(page: Page, name: string, content: string | Buffer, mimeType = "text/plain") {
  await page.getByRole("tab", { name: "Open file" }).click();
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("tabpanel", { name: "Open file" }).getByRole("button", { name: "Open file" }).click();
  await (await chooser).setFiles({ name, mimeType, buffer: Buffer.from(content) });
}

/** Waits for both columns to hold these texts: the panels fill in their own render, which may come after the count is shown. */
async function expectColumns(page: Page, input: string, restored: string) {
  const inputColumn = page.getByRole("region", { name: "Input (with pseudonyms)" });
  await expect.poll(() => inputColumn.innerText(), { timeout: 10_000 }).toContain(input);
  const restoredColumn = page.getByRole("region", { name: "Restored (original data)" });
  await expect.poll(() => restoredColumn.innerText(), { timeout: 10_000 }).toContain(restored);
}

/** Saves the restored file with its button and gives the name it was offered under and its bytes. */
async function saveRestoredFile(page: Page, format: string): Promise<{ name: string; bytes: Buffer }> {
  const saved = page.waitForEvent("download");
  await page.getByRole("button", { name: `Restored .${format}` }).click();
  const download = await saved;
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

describe("De-Anonymize tab", () => {
  it("restores a pasted reply that reorders the placeholders and wraps them in other text", async () => {
    const page = await openDeanonymize();
    const email = placeholderOf("anna.schmidt@example.com");
    const anna = placeholderOf("Anna Schmidt");
    const thomas = placeholderOf("Thomas Müller");
    const reply = `Summary: reach ${email} first.\n${thomas} should ring back; greet ${anna} warmly (${anna}!). Unknown: [PERSON_99]`;
    await page.getByRole("textbox", { name: "Paste text" }).fill(reply);
    await page.getByRole("button", { name: "De-Anonymize" }).click();

    await page.getByText("4 pseudonyms restored to original data.").waitFor();
    await expect.poll(() => page.getByRole("region", { name: "Restored (original data)" }).innerText(), { timeout: 10_000 }).toContain(
      "Summary: reach anna.schmidt@example.com first.\nThomas Müller should ring back; greet Anna Schmidt warmly (Anna Schmidt!). Unknown: [PERSON_99]",
    );
    await page.getByText("1 unmatched placeholder", { exact: true }).waitFor();
    await page.getByText("[PERSON_99]: not found in the mapping.").waitFor();
    await page.screenshot({ path: screenshotPath("deanonymize-result-light-en") });

    await page.getByRole("button", { name: "Start over" }).click();
    await expect.poll(() => page.getByRole("textbox", { name: "Paste text" }).inputValue(), { timeout: 10_000 }).toBe("");
  });

  it("restores a long reply to its far end, which scrolling brings into view restored and marked; Copy and .txt carry all of it", async () => {
    const page = await openDeanonymize({ clipboard: true });
    const anna = placeholderOf("Anna Schmidt");
    const email = placeholderOf("anna.schmidt@example.com");
    const lines = Array.from({ length: 4000 }, (_, i) => `Line ${i}: ${anna} wrote to ${email}.`);
    // Given at once, as a paste gives it: typing thousands of lines key by key is not what is tested.
    await page.getByRole("textbox", { name: "Paste text" }).evaluate((box, text) => {
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(box, text);
      box.dispatchEvent(new Event("input", { bubbles: true }));
    }, lines.join("\n"));
    await page.getByRole("button", { name: "De-Anonymize" }).click();
    await page.getByRole("status").filter({ hasText: /pseudonyms restored to original data/ }).waitFor();

    const farEnd = async (region: string, line: string) => {
      const column = page.getByRole("region", { name: region });
      await column.getByText("Line 0:", { exact: false }).hover();
      await expect
        .poll(
          async () => {
            await page.mouse.wheel(0, 20_000);
            return column.getByText(line).count();
          },
          { timeout: 30_000 },
        )
        .toBe(1);
      return column;
    };
    await farEnd("Restored (original data)", "Line 3999: Anna Schmidt wrote to anna.schmidt@example.com.");
    const input = await farEnd("Input (with pseudonyms)", `Line 3999: ${anna} wrote to ${email}.`);
    // The placeholders near the far end are marked as those at the start are.
    const lastBlock = input.getByText(`Line 3999: ${anna} wrote to ${email}.`);
    expect(await lastBlock.locator("mark").filter({ hasText: email }).count()).toBeGreaterThan(0);

    // The columns hold only the lines near their view; what is copied and saved is the whole text.
    const restoredText = lines.map((line) => line.replaceAll(anna, "Anna Schmidt").replaceAll(email, "anna.schmidt@example.com")).join("\n");
    await page.getByRole("button", { name: "Copy Result" }).click();
    await page.getByText("Copied to clipboard").waitFor();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied.split("\n")).toEqual(restoredText.split("\n"));
    const saved = page.waitForEvent("download");
    await page.getByRole("button", { name: ".txt", exact: true }).click();
    const download = await saved;
    expect(download.suggestedFilename()).toBe("restored_text.txt");
    expect(readFileSync(await download.path(), "utf8").split("\n")).toEqual(restoredText.split("\n"));
  });

  it("restores the anonymised letter itself exactly", async () => {
    const page = await openDeanonymize({ colorScheme: "dark" });
    await page.getByRole("textbox", { name: "Paste text" }).fill(seeded.anonymized_text);
    await page.getByRole("button", { name: "De-Anonymize" }).click();
    await page.getByText(/^Restored exactly from your reviewed document/).waitFor();
    await expect.poll(() => page.getByRole("region", { name: "Restored (original data)" }).innerText(), { timeout: 10_000 }).toContain(LETTER);
    await page.screenshot({ path: screenshotPath("deanonymize-exact-dark-en") });
  });

  it("restores a reply file and saves it under its own format and a plain name", async () => {
    const page = await openDeanonymize();
    const anna = placeholderOf("Anna Schmidt");
    await openReplyFile(page, "reply.txt", `Hello ${anna}, thanks.`);
    await page.getByText("1 pseudonym restored to original data.").waitFor();
    await expectColumns(page, `Hello ${anna}, thanks.`, "Hello Anna Schmidt, thanks.");

    const file = await saveRestoredFile(page, "txt");
    expect(file.name).toBe("reply_restored.txt");
    expect(file.bytes.toString("utf8")).toBe("Hello Anna Schmidt, thanks.");

    const plainText = page.waitForEvent("download");
    await page.getByRole("button", { name: ".txt", exact: true }).click();
    expect((await plainText).suggestedFilename()).toBe("restored_text.txt");
  });

  it("restores a Windows-1252 CSV reply into a Windows-1252 CSV, its umlauts, dash and line ends as they were", async () => {
    const page = await openDeanonymize();
    // One character per byte: 0xFC ü, 0xDF ß and 0x96, the dash that Windows-1252 writes there.
    const reply = `Name;Notiz\r\n${placeholderOf("Anna Schmidt")};Gr\xfc\xdfe \x96 ${placeholderOf("Thomas Müller")}\r\n`;
    await openReplyFile(page, "antwort.csv", Buffer.from(reply, "latin1"), "text/csv");
    await page.getByText("2 pseudonyms restored to original data.").waitFor();
    await expectColumns(page, "Grüße –", "Anna Schmidt;Grüße – Thomas Müller");

    const file = await saveRestoredFile(page, "csv");
    expect(file.name).toBe("antwort_restored.csv");
    expect(file.bytes.toString("latin1")).toBe("Name;Notiz\r\nAnna Schmidt;Gr\xfc\xdfe \x96 Thomas M\xfcller\r\n");
  });

  it("saves a restored file under its last name component only, whatever path the answer names", async () => {
    const page = await openDeanonymize();
    await page.route("**/api/anonymization/deanonymize-file", (route) =>
      route.fulfill({
        contentType: "application/json",
        body: JSON.stringify({
          input_text: "x",
          restored_text: "y",
          replacements_made: 0,
          unmatched_placeholders: [],
          exact_restore: false,
          warnings: [{ code: "SOMETHING_NEW", message: "A <b>new</b> warning & more" }],
          download: { filename: "../../.config/autostart/evil.desktop", mime_type: "text/plain", file_base64: "eQ==", format: "txt" },
        }),
      }),
    );
    await openReplyFile(page, "reply.txt", "x");
    await page.getByText("A <b>new</b> warning & more").waitFor();
    const saved = page.waitForEvent("download");
    await page.getByRole("button", { name: "Restored .txt" }).click();
    expect((await saved).suggestedFilename()).toBe("evil.desktop");
  });

  it("shows only the answer of the file opened last, even when an earlier one answers later", async () => {
    const page = await openDeanonymize();
    const anna = placeholderOf("Anna Schmidt");
    let releaseFirst!: () => void;
    const firstHeld = new Promise<void>((resolve) => (releaseFirst = resolve));
    const requests: Request[] = [];
    await page.route("**/api/anonymization/deanonymize-file", async (route) => {
      requests.push(route.request());
      if (requests.length === 1) await firstHeld;
      await route.fallback();
    });
    await openReplyFile(page, "first.txt", `first ${anna}`);
    await page.getByText("Restoring file…").waitFor();
    // A second file arrives while the first is still restoring, here through the drop area.
    await page.getByText("Restoring file…").dispatchEvent("drop", {
      dataTransfer: await page.evaluateHandle((text) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([text], "second.txt", { type: "text/plain" }));
        return transfer;
      }, `second ${anna}`),
    });
    await page.getByText("1 pseudonym restored to original data.").waitFor();
    await expect.poll(() => page.getByRole("region", { name: "Restored (original data)" }).innerText(), { timeout: 10_000 }).toContain("second Anna Schmidt");
    const firstFinished = page.waitForEvent("requestfinished", (request) => request === requests[0]);
    releaseFirst();
    await firstFinished;
    // One more turn of the page's event loop, so the late answer has been handled.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(requests).toHaveLength(2);
    expect(await page.getByRole("region", { name: "Restored (original data)" }).innerText()).toContain("second Anna Schmidt");
  });

  it("takes text dropped on the file area into the paste box without restoring", async () => {
    const page = await openDeanonymize();
    await page.getByRole("tab", { name: "Open file" }).click();
    await page.getByRole("tabpanel", { name: "Open file" }).getByText(/^Drop a \.txt/).dispatchEvent("drop", {
      dataTransfer: await page.evaluateHandle(() => {
        const transfer = new DataTransfer();
        transfer.setData("text/plain", "dropped [PERSON_1] reply");
        return transfer;
      }),
    });
    expect(await page.getByRole("textbox", { name: "Paste text" }).inputValue()).toBe("dropped [PERSON_1] reply");
    expect(await page.getByRole("tab", { name: "Paste text" }).getAttribute("aria-selected")).toBe("true");
    expect(await page.getByText(/pseudonyms restored/).count()).toBe(0);
  });

  it.each([
    {
      language: "en",
      colorScheme: "light" as const,
      tab: "De-Anonymize",
      paste: "Paste text",
      project: "Restores with the mapping of “Default Project”",
      title: "3 placeholders were changed by the AI and not restored",
    },
    {
      language: "de",
      colorScheme: "dark" as const,
      tab: "De-Anonymisieren",
      paste: "Text einfügen",
      project: "Stellt mit der Zuordnung von „Standardprojekt“ wieder her",
      title: "3 Platzhalter wurden von der KI verändert und nicht wiederhergestellt",
    },
  ])("names the project it restores with and the placeholders the model altered ($language)", async ({ language, colorScheme, tab, paste, project, title }) => {
    await suite.standin.putSetting("ui_language", language);
    const page = await (await browser.newContext({ colorScheme, locale: language === "de" ? "de-DE" : "en-US" })).newPage();
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("tab", { name: tab, exact: true }).click();
    await page.getByText(project).waitFor();
    // The reply as a model may hand it back: lower case, a blank, Markdown's escapes.
    const anna = placeholderOf("Anna Schmidt");
    const altered = [anna.toLowerCase(), anna.replace("_", " "), anna.replace("[", "\\[").replace("]", "\\]")];
    await page.getByRole("textbox", { name: paste }).fill(`Hello ${altered.join(", ")}.`);
    await page.getByRole("button", { name: tab, exact: true }).click();
    const notice = page.getByText(title).locator("xpath=..");
    await notice.getByText(`${altered.join(", ")}:`, { exact: false }).waitFor();
    // Nothing was restored: the count line is a warning, not a success.
    const count = page.getByRole("status").filter({ hasText: /^0 / });
    expect(await count.evaluate((line) => line.parentElement!.className)).toContain("amber");
    await page.screenshot({ path: screenshotPath(`deanonymize-altered-${colorScheme}-${language}`) });
  });

  it("keeps the De-Anonymize button's label on one line beside a project of a long name (de)", async () => {
    const name = `Mandantenakte Großhändler Süddeutschland ${"Wiederaufnahmeverfahren ".repeat(6)}`.trim();
    const project = await suite.standin.api<{ id: string }>("POST", "/projects", { name });
    try {
      await seedAnonymized(suite.standin.origin, "Max Mustermann wohnt in Berlin.", project.id);
      await suite.standin.putSetting("ui_language", "de");
      const page = await (await browser.newContext({ colorScheme: "dark", locale: "de-DE" })).newPage();
      await page.goto(`${suite.standin.origin}/`);
      await page.getByRole("banner").getByRole("button", { name: "Standardprojekt", exact: true }).click();
      await page.getByRole("menu").getByRole("group", { name, exact: true }).getByRole("menuitem", { name: /Mandantenakte/ }).click();
      await page.getByRole("tab", { name: "De-Anonymisieren", exact: true }).click();
      const note = page.getByTitle(`Stellt mit der Zuordnung von „${name}“ wieder her`);
      await note.waitFor();
      const button = page.getByRole("button", { name: "De-Anonymisieren", exact: true });
      // One line of text: its label's box is no taller than one line of it.
      const lines = await button.evaluate((element) => {
        const range = document.createRange();
        range.selectNodeContents(element);
        return new Set([...range.getClientRects()].filter((rect) => rect.width > 0).map((rect) => Math.round(rect.top))).size;
      });
      expect(lines).toBe(1);
      const [noteBox, buttonBox] = [await note.boundingBox(), await button.boundingBox()];
      expect(noteBox!.x + noteBox!.width).toBeLessThanOrEqual(buttonBox!.x);
      await page.screenshot({ path: screenshotPath("deanonymize-long-project-dark-de") });
    } finally {
      await suite.standin.api("DELETE", `/projects/${project.id}`);
    }
  });
});
