// What the marks in the text say: a span marked by hand where a highlight already stands changes
// that highlight, and a right-to-left override in the document cannot turn a name or a
// placeholder around on screen.
import type { Locator, Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import de from "../src/i18n/locales/de.json";
import en from "../src/i18n/locales/en.json";
import { hold, screenshotPath, selectText, standinSuite } from "./harness";

const suite = standinSuite();
const { browser } = suite;

const RLO = "\u202E";

async function openApp(options: { colorScheme?: "light" | "dark"; language?: "en" | "de" } = {}): Promise<Page> {
  if (options.language) await suite.standin.putSetting("ui_language", options.language);
  const page = await (await browser.newContext({ colorScheme: options.colorScheme })).newPage();
  await page.goto(`${suite.standin.origin}/`);
  return page;
}

/** Pastes the text, runs detection and waits for the finished review. */
const ENGLISH = { paste: "Paste or type text here...", load: "Load Text", detect: "Detect PII", done: /PII detections? found/ };
const GERMAN = { paste: "Text hier einfügen oder eingeben...", load: "Text laden", detect: "PII erkennen", done: /PII-Erkennung(en)? .*gefunden/ };

async function review(page: Page, text: string, labels = ENGLISH): Promise<void> {
  await page.getByRole("textbox", { name: labels.paste }).fill(text);
  await page.getByRole("button", { name: labels.load }).click();
  await page.getByRole("button", { name: labels.detect }).click();
  await page.getByText(labels.done).waitFor();
  await page.locator(".quelda-highlight").first().waitFor();
}

function mark(page: Page, name: string | RegExp): Locator {
  return page.getByRole("button", { name }).and(page.locator("mark"));
}

/**
 * Selects the first occurrence of `text` in the review's text as a mouse would, also where it
 * runs from plain text into a highlight, and releases the button.
 */
async function selectAcross(page: Page, text: string): Promise<void> {
  await page.evaluate((wanted) => {
    const root = document.querySelector("[data-paragraph-index]")!.closest("[data-text-block]")?.parentElement ?? document.querySelector("[data-paragraph-index]")!.parentElement!;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const nodes: { node: Text; from: number }[] = [];
    let whole = "";
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      nodes.push({ node: node as Text, from: whole.length });
      whole += node.textContent;
    }
    const at = whole.indexOf(wanted);
    if (at < 0) throw new Error(`"${wanted}" is not in the text`);
    const place = (offset: number, end: boolean) => {
      const hit = nodes.findLast((n) => (end ? n.from < offset : n.from <= offset))!;
      return [hit.node, offset - hit.from] as const;
    };
    const range = document.createRange();
    range.setStart(...place(at, false));
    range.setEnd(...place(at + wanted.length, true));
    getSelection()!.removeAllRanges();
    getSelection()!.addRange(range);
    range.endContainer.parentElement!.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
  }, text);
}

/** Selects document text inside the annotated text as a mouse would, and releases the button. */
async function markAs(page: Page, text: string, typeLabel: string, card = { name: "Mark as PII" }): Promise<void> {
  await selectAcross(page, text);
  const dialog = page.getByRole("dialog", { name: card.name });
  await dialog.getByRole("combobox").click();
  await page.getByRole("option", { name: typeLabel, exact: true }).click();
  await dialog.getByRole("button", { name: card.name }).click();
  await dialog.waitFor({ state: "hidden" });
}

async function storedDetections(): Promise<{ text: string; pii_type: string; status: string }[]> {
  const [document] = await suite.standin.api<{ id: string }[]>("GET", "/projects/default/documents");
  return suite.standin.api("GET", `/documents/${document!.id}/detections`);
}

/** The element's characters in the order they stand on screen, left to right. */
function onScreen(element: Locator): Promise<string> {
  return element.evaluate((node) => {
    const text = node.firstChild as Text;
    const range = document.createRange();
    const placed: { char: string; left: number }[] = [];
    for (let index = 0; index < text.length; index += 1) {
      range.setStart(text, index);
      range.setEnd(text, index + 1);
      placed.push({ char: text.data[index]!, left: range.getBoundingClientRect().left });
    }
    return placed
      .sort((a, b) => a.left - b.left)
      .map((p) => p.char)
      .join("");
  });
}

describe("marking what is already marked", () => {
  it("reclassifies the highlight a selection covers and confirms the one a selection lies in, adding none", async () => {
    const page = await openApp();
    await review(page, "Anna Schmidt zog nach Berlin.\nIn Berlin wohnt auch Klaus Weber.");
    const before = await storedDetections();

    await markAs(page, "Berlin", "Organization");
    await page.getByText("Detection reclassified").waitFor();
    const organisation = mark(page, /^ORGANIZATION: Berlin/);
    await expect.poll(() => organisation.getAttribute("data-pii-status"), { timeout: 10_000 }).toBe("confirmed");
    // The second Berlin keeps its own type: only the highlight under the selection changed.
    expect(await mark(page, /^LOCATION: Berlin/).count()).toBe(1);

    await markAs(page, "Schmidt", "Person");
    await page.getByText("Detection confirmed").waitFor();
    await expect.poll(() => mark(page, /^PERSON: Anna Schmidt/).getAttribute("data-pii-status"), { timeout: 10_000 }).toBe("confirmed");

    const after = await storedDetections();
    expect(after.map((d) => d.text)).toEqual(before.map((d) => d.text));
    expect(after.find((d) => d.text === "Anna Schmidt")).toMatchObject({ pii_type: "PERSON", status: "confirmed" });
    expect(after.filter((d) => d.text === "Berlin").map((d) => d.pii_type).sort()).toEqual(["LOCATION", "ORGANIZATION"]);
    // The sidebar lists what the text shows: one Berlin under each type, no third one.
    const sidebar = page.locator("aside");
    expect(await sidebar.getByRole("button", { name: /Berlin/ }).count()).toBe(2);
  });

  it("still marks a missed word by hand where no highlight stands, in German", async () => {
    const page = await openApp({ language: "de" });
    await review(page, "Anna Schmidt zahlt mit dem Codewort Falkenhorst.", GERMAN);
    await markAs(page, "Falkenhorst", "Organisation", { name: "Als PII markieren" });
    await expect.poll(() => mark(page, /^ORGANIZATION: Falkenhorst/).getAttribute("data-pii-status"), { timeout: 10_000 }).toBe("confirmed");
    expect((await storedDetections()).some((d) => d.text === "Falkenhorst" && d.pii_type === "ORGANIZATION")).toBe(true);
  });
});

describe("marking what was selected", () => {
  it("adds a span selected inside a highlight of another type, which keeps its own type", async () => {
    const page = await openApp();
    await review(page, "Greta Wolf wohnt in Hamburg.");
    await mark(page, /^PERSON: Greta Wolf/).waitFor();
    await markAs(page, "Greta", "Location");
    await page.getByText("Manual detection added").waitFor();
    const stored = await storedDetections();
    expect(stored.filter((d) => d.text.startsWith("Greta")).map((d) => [d.text, d.pii_type, d.status])).toEqual([
      ["Greta Wolf", "PERSON", "pending"],
      ["Greta", "LOCATION", "confirmed"],
    ]);
    await page.locator("aside").getByRole("button", { name: /^Greta(?! Wolf)/ }).waitFor();
    expect(await mark(page, /^PERSON: Greta Wolf/).getAttribute("data-pii-status")).toBe("pending");
  });

  it("adds a span selected inside a rejected highlight of the chosen type, which stays rejected", async () => {
    const page = await openApp();
    await review(page, "Greta Wolf wohnt in Hamburg.");
    await mark(page, /^PERSON: Greta Wolf/).click();
    await page.getByRole("dialog").getByRole("button", { name: "Reject" }).click();
    await expect.poll(() => mark(page, /^PERSON: Greta Wolf/).getAttribute("data-pii-status"), { timeout: 10_000 }).toBe("rejected");
    await page.keyboard.press("Escape");
    await markAs(page, "Greta", "Person");
    await page.getByText("Manual detection added").waitFor();
    const stored = await storedDetections();
    expect(stored.filter((d) => d.text.startsWith("Greta")).map((d) => [d.text, d.pii_type, d.status])).toEqual([
      ["Greta Wolf", "PERSON", "rejected"],
      ["Greta", "PERSON", "confirmed"],
    ]);
    await page.screenshot({ path: screenshotPath("review-mark-inside-rejected") });
    await page.getByRole("button", { name: "Anonymize", exact: true }).click();
    await page.getByText(/^\[PERSON_1\] Wolf wohnt in/).waitFor();
  });

  it("takes the place of a highlight inside the selection, which is listed no more as a second live one", async () => {
    const page = await openApp({ colorScheme: "dark" });
    await review(page, "Anna Schmidt kommt aus Berlin.");
    await mark(page, /^LOCATION: Berlin/).waitFor();
    await markAs(page, "aus Berlin", "Location");
    await page.getByText("Manual detection added").waitFor();
    const stored = await storedDetections();
    expect(stored.filter((d) => d.text.endsWith("Berlin")).map((d) => [d.text, d.status])).toEqual([
      ["aus Berlin", "confirmed"],
      ["Berlin", "rejected"],
    ]);
    const live = stored.filter((d) => d.status !== "rejected").length;
    await page.getByText(`${live} PII detections ready`).waitFor();
    await expect.poll(() => mark(page, /^LOCATION: aus Berlin/).getAttribute("data-pii-status"), { timeout: 10_000 }).toBe("confirmed");
    // The selection was marked: none is left over the redrawn words.
    expect(await page.evaluate(() => getSelection()!.toString())).toBe("");
    await page.screenshot({ path: screenshotPath("review-mark-over-highlight") });
  });

  it.each([
    { language: "en", t: en, labels: ENGLISH, colorScheme: "light" },
    { language: "de", t: de, labels: GERMAN, colorScheme: "dark" },
  ] as const)("waits, with the hint of the other decisions, over a highlight that is not stored yet ($language)", async ({ language, t, labels, colorScheme }) => {
    const page = await openApp({ language, colorScheme });
    await page.getByRole("textbox", { name: labels.paste }).fill("Dear Anna Schmidt, please write soon.");
    await page.getByRole("button", { name: labels.load }).click();
    const held = await hold(page, /\/api\/documents\/[^/]+\/detections$/);
    await page.getByRole("button", { name: labels.detect }).click();
    await held.asked;
    await page.locator(".quelda-highlight", { hasText: "Anna Schmidt" }).waitFor();

    const card = page.getByRole("dialog", { name: t.review.addManual });
    const markButton = card.getByRole("button", { name: t.review.addManual });
    await selectText(page, "Schmidt");
    const hint = card.getByText(t.review.provisionalHint);
    await hint.waitFor();
    expect(await markButton.isDisabled()).toBe(true);
    await page.screenshot({ path: screenshotPath(`review-mark-waits-for-stored-list-${language}`) });

    // Plain text can be marked at once; the card over the highlight opens once the list is in.
    await selectText(page, "soon");
    expect(await markButton.isEnabled()).toBe(true);
    expect(await hint.count()).toBe(0);
    await selectText(page, "Schmidt");
    await hint.waitFor();
    held.release();
    await expect.poll(() => markButton.isEnabled(), { timeout: 10_000 }).toBe(true);
    expect(await hint.count()).toBe(0);
  });
});

describe("right-to-left text around placeholders", () => {
  it("shows names and placeholders after an override as written, in the review, the result and a restored reply", async () => {
    const page = await openApp({ colorScheme: "dark" });
    await review(page, `Vermerk ${RLO}Anna Schmidt aus Berlin`);
    expect(await onScreen(mark(page, /^PERSON: Anna Schmidt/))).toBe("Anna Schmidt");
    expect(await onScreen(mark(page, /^LOCATION: Berlin/))).toBe("Berlin");

    await page.getByRole("button", { name: "Anonymize", exact: true }).click();
    await page.getByRole("button", { name: "Copy for LLM" }).waitFor();
    const result = page.locator("[data-placeholder-text] mark");
    await result.first().waitFor();
    const placeholders = await result.allTextContents();
    expect(placeholders.length).toBeGreaterThan(0);
    for (let index = 0; index < placeholders.length; index += 1) {
      expect(await onScreen(result.nth(index))).toBe(placeholders[index]);
    }
    await page.screenshot({ path: screenshotPath("review-marks-rtl-dark-en") });

    const reply = `Antwort ${RLO}${placeholders[0]} wohnt in ${placeholders.at(-1)}.`;
    await page.getByRole("tab", { name: "De-Anonymize", exact: true }).click();
    await page.getByRole("textbox", { name: "Paste text" }).fill(reply);
    await page.getByRole("button", { name: "De-Anonymize" }).click();
    const input = page.getByRole("region", { name: "Input (with pseudonyms)" }).locator("mark");
    await input.first().waitFor();
    expect(await onScreen(input.first())).toBe(placeholders[0]);
    expect(await onScreen(input.last())).toBe(placeholders.at(-1));
  });
});

describe("the Mark as PII card", () => {
  /** How the card's row stands: the quote shown whole, the button's label on one line, the card in the window. */
  function cardRow(card: Locator, button: string) {
    return card.evaluate((element, label) => {
      const quote = element.querySelector<HTMLElement>(".truncate")!;
      const text = [...element.querySelectorAll("button")].find((b) => b.textContent === label)!.firstChild!;
      const range = document.createRange();
      range.selectNodeContents(text);
      const box = element.getBoundingClientRect();
      return {
        quoteWhole: quote.scrollWidth <= quote.clientWidth,
        labelLines: new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size,
        inWindow: box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight,
      };
    }, button);
  }

  it.each([
    { language: "en", t: en, labels: ENGLISH, colorScheme: "light" },
    { language: "de", t: de, labels: GERMAN, colorScheme: "dark" },
  ] as const)("shows a short selection whole and its button on one line, near either edge ($language)", async ({ language, t, labels, colorScheme }) => {
    const page = await openApp({ language, colorScheme });
    await review(page, "Anna Schmidt meldet sich morgen bei Klaus Weber aus der Zentrale am Alexanderplatz.\nOrt: Mitte", labels);
    const card = page.getByRole("dialog", { name: t.review.addManual });
    for (const word of ["Anna", "Zentrale", "Mitte"]) {
      await selectText(page, word);
      await card.waitFor();
      expect(await cardRow(card, t.review.addManual), word).toEqual({ quoteWhole: true, labelLines: 1, inWindow: true });
      await page.keyboard.press("Escape");
      await card.waitFor({ state: "hidden" });
    }
  });
});
