// Answers that come late, after the person moved on, or in a shape the screens cannot show, in
// Chromium against the stand-in. A late answer is made by holding the request back in the page's
// own routing until the test lets it through.
import type { Locator, Page, Route } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import de from "../src/i18n/locales/de.json";
import en from "../src/i18n/locales/en.json";
import { hold, holdAnswer, screenshotPath, selectText, standinSuite, type Held } from "./harness";
import { removeProjects, seedAnonymized } from "./seed";

const LETTER_A = "Dear Anna Schmidt,\nplease write to anna.schmidt@example.org.";
const LETTER_B = "Hello Bernd Keller,\nthe invoice went to bernd.keller@example.com.";

const suite = standinSuite();
const { browser } = suite;

afterEach(async () => {
  await removeProjects(suite.standin.origin);
});

interface Dialogs {
  page: Page;
  /** Every question the page asked through the browser. */
  questions: string[];
}

/** The page's questions are declined unless the test says yes to them. */
async function openApp(answer: "yes" | "no" = "no"): Promise<Dialogs> {
  const page = await (await browser.newContext()).newPage();
  const questions: string[] = [];
  page.on("dialog", (dialog) => {
    questions.push(dialog.message());
    void (answer === "yes" ? dialog.accept() : dialog.dismiss());
  });
  await page.goto(`${suite.standin.origin}/`);
  await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
  return { page, questions };
}

/** Resolves after the page has drawn a frame and run the tasks queued before it. */
async function settled(page: Page): Promise<void> {
  await page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
}

async function paste(page: Page, text: string): Promise<void> {
  await page.getByRole("textbox", { name: "Paste or type text here..." }).fill(text);
  await page.getByRole("button", { name: "Load Text" }).click();
  await page.getByRole("button", { name: "Detect PII" }).waitFor();
}

async function detect(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Detect PII" }).click();
  await page.getByRole("button", { name: "Anonymize", exact: true }).waitFor();
}

async function switchProject(page: Page, from: string, to: string): Promise<void> {
  await page.getByRole("banner").getByRole("button", { name: from, exact: true }).click();
  await page.getByRole("menu").getByRole("group", { name: to, exact: true }).getByRole("menuitem", { name: new RegExp(to) }).click();
  await page.getByRole("banner").getByRole("button", { name: to, exact: true }).waitFor();
}

async function openCompliance(page: Page): Promise<void> {
  await page.getByRole("tab", { name: "Settings", exact: true }).click();
  await page.getByRole("button", { name: "Data & Privacy" }).click();
}

const resultShown = (page: Page) => page.getByRole("button", { name: "Copy for LLM" });

describe("a late anonymisation", () => {
  it("is dropped when another letter was pasted meanwhile", async () => {
    const { page } = await openApp();
    await paste(page, LETTER_A);
    await detect(page);
    const held = await hold(page, /\/api\/documents\/[^/]+\/anonymize$/, "POST");
    await page.getByRole("button", { name: "Anonymize", exact: true }).click();
    await held.asked;
    await page.getByRole("button", { name: "New", exact: true }).click();
    await paste(page, LETTER_B);

    const answered = page.waitForResponse((response) => response.url().endsWith("/anonymize"));
    held.release();
    await (await answered).finished();
    await settled(page);
    expect(await resultShown(page).count()).toBe(0);
    await page.getByText("Bernd Keller", { exact: false }).first().waitFor();
    expect(await page.getByText("Anna Schmidt", { exact: false }).count()).toBe(0);
  });

  it("of a stored document is dropped when another document was opened meanwhile", async () => {
    await seedAnonymized(suite.standin.origin, LETTER_A, "default", "letter-a.txt");
    await suite.standin.api("POST", "/documents/paste", { text: LETTER_B, filename: "letter-b.txt", project_id: "default" });
    const { page } = await openApp();
    const documents = page.getByRole("navigation", { name: "Documents" });
    const held = await hold(page, /\/api\/documents\/[^/]+\/anonymized$/);
    await documents.getByRole("button", { name: /letter-a\.txt/ }).click();
    await held.asked;
    await documents.getByRole("button", { name: /letter-b\.txt/ }).click();
    await page.getByText("Bernd Keller", { exact: false }).first().waitFor();

    const answered = page.waitForResponse((response) => response.url().endsWith("/anonymized"));
    held.release();
    await (await answered).finished();
    await settled(page);
    expect(await resultShown(page).count()).toBe(0);
    expect(await page.getByText("Anna Schmidt", { exact: false }).count()).toBe(0);
  });
});

describe("the project record", () => {
  it("follows anonymisation and destruction, so Compliance agrees with the backend without a reload", async () => {
    await suite.standin.api("POST", "/projects", { name: "Case file" });
    const { page } = await openApp("yes");
    await switchProject(page, "Default Project", "Case file");
    await paste(page, LETTER_A);
    await detect(page);
    await page.getByRole("button", { name: "Anonymize", exact: true }).click();
    await resultShown(page).waitFor();

    await openCompliance(page);
    await page.getByRole("button", { name: "Destroy mapping" }).click();
    const dialog = page.getByRole("dialog", { name: "Destroy the mapping of “Case file”?" });
    await dialog.getByRole("textbox").fill("Case file");
    await dialog.getByRole("button", { name: "Destroy mapping" }).click();
    const done = page.getByRole("dialog", { name: "Mapping destroyed" });
    await done.getByRole("button", { name: "Close" }).first().click();
    await page.getByText(/The mapping of this project was destroyed by choice on/).waitFor();

    // A new anonymisation makes a new mapping: the destruction is history, not the state.
    await page.getByRole("tab", { name: "Anonymize", exact: true }).click();
    await page.getByRole("button", { name: "Anonymize", exact: true }).click();
    await resultShown(page).waitFor();
    await openCompliance(page);
    await page.getByRole("button", { name: "Destroy mapping" }).waitFor();
    expect(await page.getByText(/destroyed by choice/).count()).toBe(0);
    expect(await page.getByText("This project has no mapping to export yet.").count()).toBe(0);
  });
});

describe("a wait whose answer does not come", () => {
  // The Cancel comes after a few seconds of waiting; the bound leaves room for a busy machine.
  const CANCEL_BOUND = { timeout: 20_000 };

  it("can leave a paste's extraction, keeping the typed text, and drops the late document", async () => {
    const { page } = await openApp();
    const held = await holdAnswer(page, /\/api\/documents\/paste$/, "POST");
    await page.getByRole("textbox", { name: "Paste or type text here..." }).fill(LETTER_A);
    await page.getByRole("button", { name: "Load Text" }).click();
    await held.asked;
    await page.getByText("Extracting text from document...").waitFor();
    await page.getByRole("status").getByRole("button", { name: "Cancel" }).click(CANCEL_BOUND);
    const box = page.getByRole("textbox", { name: "Paste or type text here..." });
    await expect.poll(() => box.inputValue()).toBe(LETTER_A);

    const answered = page.waitForResponse((response) => response.url().endsWith("/paste"));
    held.release();
    await (await answered).finished();
    await settled(page);
    expect(await page.getByRole("button", { name: "Detect PII" }).count()).toBe(0);
    expect(await box.inputValue()).toBe(LETTER_A);
  });

  it("can leave an anonymization, and drops its late result", async () => {
    const { page } = await openApp();
    await paste(page, LETTER_A);
    await detect(page);
    const held = await hold(page, /\/api\/documents\/[^/]+\/anonymize$/, "POST");
    await page.getByRole("button", { name: "Anonymize", exact: true }).click();
    await held.asked;
    await page.getByText("Anonymizing", { exact: false }).first().waitFor();
    await page.getByRole("status").getByRole("button", { name: "Cancel" }).click(CANCEL_BOUND);
    await page.getByRole("button", { name: "Anonymize", exact: true }).waitFor();

    const answered = page.waitForResponse((response) => response.url().endsWith("/anonymize"));
    held.release();
    await (await answered).finished();
    await settled(page);
    expect(await resultShown(page).count()).toBe(0);
    expect(await page.getByRole("button", { name: "Anonymize", exact: true }).isEnabled()).toBe(true);
  });
});

describe("a run between completion and its stored list", () => {
  async function completedRun(): Promise<Dialogs & { held: Held }> {
    const opened = await openApp();
    await paste(opened.page, LETTER_A);
    const held = await hold(opened.page, /\/api\/documents\/[^/]+\/detections$/);
    await detect(opened.page);
    await held.asked;
    return { ...opened, held };
  }

  it("keeps the decisions on provisional marks disabled with a hint until the stored list is in", async () => {
    const { page, held } = await completedRun();
    const hint = "You can decide once the results are saved.";
    expect(await page.getByRole("button", { name: "Accept", exact: true }).isDisabled()).toBe(true);
    await page.getByRole("toolbar").getByText(hint).waitFor();
    const sidebar = page.getByText(/^\d+ items? visible$/);
    expect(await sidebar.count()).toBe(0);
    await page.getByRole("complementary").getByText("The list of detections follows when the results are saved.").waitFor();

    await page.locator(".quelda-highlight", { hasText: "Anna Schmidt" }).first().click();
    const card = page.getByRole("dialog").filter({ hasText: hint });
    for (const name of ["Confirm", "Reject", "Reclassify"]) {
      expect(await card.getByRole("button", { name }).isDisabled()).toBe(true);
    }
    await page.screenshot({ path: screenshotPath("review-provisional-decisions") });
    await page.keyboard.press("Escape");

    held.release();
    const accept = page.getByRole("button", { name: "Accept", exact: true });
    await expect.poll(() => accept.isEnabled(), { timeout: 10_000 }).toBe(true);
    await sidebar.waitFor();
    expect(await page.getByRole("toolbar").getByText(hint).count()).toBe(0);

    // The stored mark is one the backend knows: its decision is kept.
    await page.locator(".quelda-highlight", { hasText: "Anna Schmidt" }).first().click();
    await page.getByRole("dialog").getByRole("button", { name: "Confirm" }).click();
    await page.getByText("Detection confirmed").first().waitFor();
  });

  it("keeps the Anonymize button in place when the stored list comes in, so a click aimed at it still anonymises", async () => {
    const { page, held } = await completedRun();
    // The narrowest window the shell allows, where the toolbar has the least room for its hint.
    await page.setViewportSize({ width: 1024, height: 720 });
    const anonymize = page.getByRole("button", { name: "Anonymize", exact: true });
    const aimed = await anonymize.boundingBox();
    expect(aimed).not.toBeNull();

    held.release();
    await page.getByText(/^\d+ items? visible$/).waitFor();
    expect(await anonymize.boundingBox()).toEqual(aimed);
    // The click of a person (or a driver) who aimed before the list came in.
    await page.mouse.click(aimed!.x + aimed!.width / 2, aimed!.y + aimed!.height / 2);
    await resultShown(page).waitFor();
  });

  it("lets the person leave without asking whether to cancel a detection", async () => {
    const { page, questions, held } = await completedRun();
    await page.getByRole("button", { name: "New", exact: true }).click();
    await page.getByRole("textbox", { name: "Paste or type text here..." }).waitFor();
    expect(questions).toEqual([]);
    held.release();
  });
});

describe("a stored list that cannot be read at completion", () => {
  type Failure = (route: Route) => Promise<void>;
  const failures: Record<string, Failure> = {
    "a server error": (route) => route.fulfill({ status: 500, json: { detail: "Internal error" } }),
    "a dropped connection": (route) => route.abort("connectionreset"),
    "an answer of the wrong shape": (route) => route.fulfill({ status: 200, json: { detections: 3 } }),
  };

  /** Fails every read of the stored list while `failing` holds; counts the reads. */
  async function failingList(page: Page, failure: Failure): Promise<{ reads: () => number; heal: () => void }> {
    let failing = true;
    let reads = 0;
    await page.route(/\/api\/documents\/[^/]+\/detections$/, async (route) => {
      if (route.request().method() !== "GET") return route.fallback();
      reads += 1;
      if (failing) return failure(route);
      return route.fallback();
    });
    return { reads: () => reads, heal: () => (failing = false) };
  }

  it("is read again after one failure, and the decisions open without a message", async () => {
    const { page } = await openApp();
    await paste(page, LETTER_A);
    let failed = false;
    await page.route(/\/api\/documents\/[^/]+\/detections$/, async (route) => {
      if (failed || route.request().method() !== "GET") return route.fallback();
      failed = true;
      await route.fulfill({ status: 500, json: { detail: "Internal error" } });
    });
    await detect(page);
    await page.getByText(/^\d+ items? visible$/).waitFor();
    expect(await page.getByRole("button", { name: "Accept", exact: true }).isEnabled()).toBe(true);
    expect(await page.getByRole("alert").count()).toBe(0);
  });

  it.each(Object.keys(failures))("after %s each time is a translated message whose Retry opens the decisions", async (kind) => {
    const { page } = await openApp();
    await paste(page, LETTER_A);
    const list = await failingList(page, failures[kind]!);
    await detect(page);
    const alert = page.getByRole("alert").filter({ hasText: en.review.storedListFailed });
    await alert.waitFor();
    // It was tried more than once before the person was told.
    expect(list.reads()).toBeGreaterThan(1);
    expect(await page.getByRole("button", { name: "Accept", exact: true }).isDisabled()).toBe(true);

    list.heal();
    await alert.getByRole("button", { name: en.review.storedListRetry }).click();
    await page.getByText(/^\d+ items? visible$/).waitFor();
    await alert.waitFor({ state: "detached" });
    expect(await page.getByRole("button", { name: "Accept", exact: true }).isEnabled()).toBe(true);
    await page.locator(".quelda-highlight", { hasText: "Anna Schmidt" }).first().click();
    await page.getByRole("dialog").getByRole("button", { name: "Confirm" }).click();
    await page.getByText("Detection confirmed").first().waitFor();
  });

  it("says so in German, and a Retry that fails again keeps the message", async () => {
    await suite.standin.putSetting("ui_language", "de");
    const page = await (await browser.newContext({ colorScheme: "dark" })).newPage();
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("textbox", { name: de.upload.pasteHint }).fill(LETTER_A);
    await page.getByRole("button", { name: de.upload.loadText }).click();
    const list = await failingList(page, failures["a server error"]!);
    await page.getByRole("button", { name: de.detection.detectPii }).click();
    const alert = page.getByRole("alert").filter({ hasText: de.review.storedListFailed });
    await alert.waitFor();
    await page.screenshot({ path: screenshotPath("review-stored-list-failed-de") });
    const reads = list.reads();
    await alert.getByRole("button", { name: de.review.storedListRetry }).click();
    await expect.poll(list.reads, { timeout: 10_000 }).toBeGreaterThan(reads);
    await expect.poll(() => alert.getByRole("button", { name: de.review.storedListRetry }).isEnabled(), { timeout: 10_000 }).toBe(true);
    expect(await alert.count()).toBe(1);
  });
});

/** A letter pasted and reviewed, its sidebar shown. */
async function reviewedLetter(): Promise<{ page: Page; visible: Locator }> {
  const { page } = await openApp();
  await paste(page, LETTER_A);
  await detect(page);
  const visible = page.getByText(/^\d+ items? visible$/);
  await visible.waitFor();
  return { page, visible };
}

/** Accept all, its request (or only its answer) held back. */
async function acceptAllHeld(page: Page, part: "request" | "answer"): Promise<Held> {
  const held = await hold(page, /\/api\/documents\/[^/]+\/detections\/bulk-update$/, "POST", part);
  await page.getByRole("button", { name: "Accept", exact: true }).click();
  await page.getByRole("menuitem", { name: /^Accept all \(\d+\)$/ }).click();
  await held.asked;
  return held;
}

describe("a late bulk answer", () => {
  it("changes nothing of the list a Re-detect made meanwhile", async () => {
    const { page, visible } = await reviewedLetter();
    const held = await acceptAllHeld(page, "answer");
    await page.getByRole("button", { name: "Re-detect" }).click();
    await visible.waitFor({ state: "detached" });

    const answered = page.waitForResponse((response) => response.url().endsWith("/bulk-update"));
    held.release();
    await (await answered).finished();
    await visible.waitFor();
    await settled(page);
    await settled(page);
    const statuses = await page.locator(".quelda-highlight").evaluateAll((marks) => marks.map((m) => m.getAttribute("data-pii-status")));
    expect(statuses.length).toBeGreaterThan(0);
    expect(new Set(statuses)).toEqual(new Set(["pending"]));
    expect(await page.getByText(/detections? confirmed$/).count()).toBe(0);
    const [document] = await suite.standin.api<{ id: string }[]>("GET", "/projects/default/documents");
    const stored = await suite.standin.api<{ status: string }[]>("GET", `/documents/${document!.id}/detections`);
    expect(new Set(stored.map((d) => d.status))).toEqual(new Set(["pending"]));
  });
  it("is in the list read when its document is opened again before it reached the backend", async () => {
    const { page, visible } = await reviewedLetter();
    const held = await acceptAllHeld(page, "request");
    await page.getByRole("button", { name: "New", exact: true }).click();
    await page.getByRole("textbox", { name: "Paste or type text here..." }).waitFor();
    await page.getByRole("button", { name: /^Pasted text/ }).first().click();
    // The document is open again: its list would be read now, before the decision reached the backend.
    await page.getByText("please write to", { exact: false }).waitFor();

    held.release();
    await visible.waitFor();
    const [document] = await suite.standin.api<{ id: string }[]>("GET", "/projects/default/documents");
    const stored = await suite.standin.api<{ status: string }[]>("GET", `/documents/${document!.id}/detections`);
    expect(new Set(stored.map((d) => d.status))).toEqual(new Set(["confirmed"]));
    const statuses = await page.locator(".quelda-highlight").evaluateAll((marks) => marks.map((m) => m.getAttribute("data-pii-status")));
    expect(statuses).toEqual(stored.map((d) => d.status));
  });
});

describe("the stored list of a document opened again", () => {
  it("is not mixed into a run started while it was read", async () => {
    const { page, visible } = await reviewedLetter();
    await page.getByRole("button", { name: "New", exact: true }).click();
    await page.getByRole("textbox", { name: "Paste or type text here..." }).waitFor();
    const read = await holdAnswer(page, /\/api\/documents\/[^/]+\/detections$/, "GET");
    await page.getByRole("button", { name: /^Pasted text/ }).first().click();
    await read.asked;
    await page.getByRole("button", { name: "Detect PII" }).click();
    await visible.waitFor();
    const answered = page.waitForResponse((response) => response.url().endsWith("/detections") && response.request().method() === "GET");
    read.release();
    await (await answered).finished();
    await settled(page);
    await settled(page);
    const [document] = await suite.standin.api<{ id: string }[]>("GET", "/projects/default/documents");
    const stored = await suite.standin.api<{ id: string }[]>("GET", `/documents/${document!.id}/detections`);
    const shown = await page.locator(".quelda-highlight").evaluateAll((marks) => marks.map((m) => m.getAttribute("data-detection-id")));
    expect(shown.sort()).toEqual(stored.map((d) => d.id).sort());
    expect(await page.getByText(`${stored.length} PII detections ready`).count()).toBe(1);
  });
});

describe("a hand mark", () => {
  const storedList = async () => {
    const [document] = await suite.standin.api<{ id: string }[]>("GET", "/projects/default/documents");
    return suite.standin.api<{ text: string; pii_type: string; status: string }[]>("GET", `/documents/${document!.id}/detections`);
  };

  async function markAs(page: Page, text: string, typeLabel: string): Promise<void> {
    await selectText(page, text);
    const card = page.getByRole("dialog", { name: "Mark as PII" });
    await card.getByRole("combobox").click();
    await page.getByRole("option", { name: typeLabel, exact: true }).click();
    await card.getByRole("button", { name: "Mark as PII" }).click();
  }

  it("whose answer comes after the stored list that holds it is counted once", async () => {
    const { page } = await openApp();
    await paste(page, LETTER_A);
    const list = await hold(page, /\/api\/documents\/[^/]+\/detections$/);
    await detect(page);
    await list.asked;
    const created = await holdAnswer(page, /\/api\/documents\/[^/]+\/detections$/, "POST");
    await markAs(page, "write", "Organization");
    await created.asked;
    list.release();
    await page.getByText(/^\d+ items? visible$/).waitFor();

    const answered = page.waitForResponse((response) => response.url().endsWith("/detections") && response.request().method() === "POST");
    created.release();
    await (await answered).finished();
    await page.getByText("Manual detection added").waitFor();
    const live = (await storedList()).filter((d) => d.status !== "rejected").length;
    await page.getByText(`${live} PII detections ready`).waitFor();
    await page.getByText(`${live} PII detections found`).waitFor();
  });

  it("over a highlight that takes two requests ends as the backend is when the second fails, and names it", async () => {
    const { page } = await openApp();
    await paste(page, LETTER_A);
    await detect(page);
    await page.getByText(/^\d+ items? visible$/).waitFor();
    // A backend that leaves a re-typed detection pending, and then fails to confirm it.
    let patches = 0;
    await page.route(/\/api\/documents\/[^/]+\/detections\/[^/]+$/, async (route) => {
      if (route.request().method() !== "PATCH") return route.fallback();
      patches += 1;
      if (patches > 1) return route.fulfill({ status: 500, json: { detail: "Internal error" } });
      const response = await route.fetch();
      await route.fulfill({ response, json: { ...(await response.json()), status: "pending" } });
    });
    await markAs(page, "Anna Schmidt", "Location");
    await page.getByText("Failed to confirm detection").waitFor();
    expect(await page.getByText("Failed to reclassify detection").count()).toBe(0);
    const stored = (await storedList()).find((d) => d.text === "Anna Schmidt")!;
    expect(stored.pii_type).toBe("LOCATION");
    const highlight = page.locator(".quelda-highlight", { hasText: "Anna Schmidt" });
    await expect.poll(() => highlight.getAttribute("data-pii-type"), { timeout: 10_000 }).toBe(stored.pii_type);
    await expect.poll(() => highlight.getAttribute("data-pii-status"), { timeout: 10_000 }).toBe(stored.status);
  });
});

describe("a part of the page that loads late", () => {
  it("brings the guide strip in with the document, so the Detect PII button is never pushed down", async () => {
    const { page } = await openApp();
    // Every place the button takes from its first showing on, noted after each change of the page.
    await page.evaluate(() => {
      const places: string[] = [];
      (window as unknown as { places: string[] }).places = places;
      new MutationObserver(() => {
        const button = [...document.querySelectorAll("button")].find((b) => b.textContent?.trim() === "Detect PII");
        if (!button) return;
        const box = button.getBoundingClientRect();
        const place = `${Math.round(box.x)},${Math.round(box.y)}`;
        if (!places.includes(place)) places.push(place);
      }).observe(document.body, { subtree: true, childList: true, attributes: true });
    });
    const held = await hold(page, /\/RoundTripGuideStrip-[^/]*\.js$/);
    await page.getByRole("textbox", { name: "Paste or type text here..." }).fill(LETTER_A);
    await page.getByRole("button", { name: "Load Text" }).click();
    await held.asked;
    // The document is in while the strip's code is still on its way. The viewer's code is not
    // waited for: React may ask for it only once the strip's code is in, and then nothing can
    // show before the strip.
    await page.getByText("Load Text").waitFor({ state: "detached" });
    await settled(page);
    await settled(page);
    held.release();
    await page.getByRole("region", { name: "Round trip guide" }).waitFor();
    await page.getByRole("button", { name: "Detect PII" }).waitFor();
    await settled(page);
    expect(await page.evaluate(() => (window as unknown as { places: string[] }).places)).toHaveLength(1);
  });
});

describe("notices that come after the run has completed", () => {
  /**
   * The run's record is held back until released and then names another detection language than
   * the settings hold, so the re-detect hint comes only then; the stream carries a warning after
   * its completion, which the page reads only once the record is in.
   */
  async function lateNotices(page: Page): Promise<Held> {
    await page.route(/\/api\/documents\/[^/]+\/detect(\?force=true)?$/, async (route) => {
      const response = await route.fetch();
      const warning = `event: stage_warning\ndata: ${JSON.stringify({ reason: "slm_unavailable", message: "" })}\n\n`;
      await route.fulfill({ response, body: (await response.text()) + warning });
    });
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    let seen!: () => void;
    const asked = new Promise<void>((resolve) => (seen = resolve));
    await page.route(/\/api\/documents\/[^/]+$/, async (route) => {
      if (route.request().method() !== "GET") return route.fallback();
      seen();
      await gate;
      const response = await route.fetch();
      const record = (await response.json()) as { detection_inputs?: { language: string } };
      const used = record.detection_inputs?.language;
      const json = { ...record, detection_inputs: { ...record.detection_inputs, language: used === "en" ? "de" : "en" } };
      await route.fulfill({ response, json });
    });
    return { asked, release };
  }

  it.each([
    { language: "en", t: en, colorScheme: "light" },
    { language: "de", t: de, colorScheme: "dark" },
  ] as const)("stand below the Anonymize button, which keeps its place ($language)", async ({ language, t, colorScheme }) => {
    await suite.standin.putSetting("ui_language", language);
    const page = await (await browser.newContext({ colorScheme })).newPage();
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("tab", { name: t.tabs.anonymize, exact: true }).waitFor();
    const held = await lateNotices(page);
    await page.getByRole("textbox", { name: t.upload.pasteHint }).fill(LETTER_A);
    await page.getByRole("button", { name: t.upload.loadText }).click();
    await page.getByRole("button", { name: t.detection.detectPii }).click();
    await held.asked;

    const anonymize = page.getByRole("button", { name: t.anonymize.anonymize, exact: true });
    await anonymize.waitFor();
    const aimed = await anonymize.boundingBox();
    expect(aimed).not.toBeNull();
    held.release();
    const hint = page.getByText(t.review.redetectPending);
    const warning = page.getByText(t.detection.warnings.slm_unavailable);
    await hint.waitFor();
    await warning.waitFor();
    expect(await anonymize.boundingBox()).toEqual(aimed);
    for (const notice of [hint, warning]) expect((await notice.boundingBox())!.y).toBeGreaterThan(aimed!.y + aimed!.height);
    await page.screenshot({ path: screenshotPath(`review-late-notices-${language}`) });

    await page.mouse.click(aimed!.x + aimed!.width / 2, aimed!.y + aimed!.height / 2);
    await page.getByRole("button", { name: t.anonymize.copyForLlm }).waitFor();
  });
});

describe("the De-Anonymize tab", () => {
  it("clears the restored result of one project when another is chosen", async () => {
    const seeded = await seedAnonymized(suite.standin.origin, LETTER_A);
    await suite.standin.api("POST", "/projects", { name: "Other case" });
    const { page } = await openApp();
    await page.getByRole("tab", { name: "De-Anonymize", exact: true }).click();
    await page.getByRole("textbox", { name: "Paste text" }).fill(seeded.anonymized_text);
    await page.getByRole("button", { name: "De-Anonymize" }).click();
    const restored = page.getByRole("region", { name: "Restored (original data)" });
    await restored.waitFor();

    await switchProject(page, "Default Project", "Other case");
    await page.getByRole("heading", { name: "No Mapping Available" }).waitFor();
    await switchProject(page, "Other case", "Default Project");
    await page.getByRole("textbox", { name: "Paste text" }).waitFor();
    expect(await restored.count()).toBe(0);
  });
});

describe("an anonymisation answer of the wrong shape", () => {
  it.each([
    ["without a text", { anonymized_text: null, mapping: [], clusters: [], stats: { total_replacements: 0, unique_entities: 0, pii_types_found: [] }, project_id: "default" }],
    ["with fields of other types", { anonymized_text: "[PERSON_1]", mapping: "none", clusters: {}, stats: null, project_id: 7 }],
  ])("%s is a failure message, and the review stays", async (_case, body) => {
    const { page } = await openApp();
    await paste(page, LETTER_A);
    await detect(page);
    await page.route(/\/api\/documents\/[^/]+\/anonymize$/, (route) => route.fulfill({ status: 200, json: body }));
    await page.getByRole("button", { name: "Anonymize", exact: true }).click();
    await page.getByText("Anonymization failed. Please try again.").waitFor();
    expect(await page.getByText("Something went wrong").count()).toBe(0);
    expect(await resultShown(page).count()).toBe(0);
    expect(await page.getByRole("button", { name: "Anonymize", exact: true }).isEnabled()).toBe(true);
    expect(await page.locator(".quelda-highlight", { hasText: "Anna Schmidt" }).count()).toBeGreaterThan(0);
  });
});

describe("a read of the wrong shape", () => {
  type Texts = typeof en;
  const detectionSettings = async (page: Page, t: Texts) => {
    await page.getByRole("tab", { name: t.tabs.settings, exact: true }).click();
    await page.getByRole("button", { name: t.settings.groupDetection, exact: true }).click();
  };
  // Each screen's read answered 200 with a body of another shape; the screen is opened as a person would.
  const cases: { screen: string; url: RegExp; body: unknown; language: "en" | "de"; open?: (page: Page, t: Texts) => Promise<void>; inPlace?: (t: Texts) => string }[] = [
    { screen: "the rule list", language: "en", url: /\/api\/rules$/, body: { rules: 3 }, open: detectionSettings, inPlace: (t) => t.settings.rules.loadFailed },
    { screen: "the rule list", url: /\/api\/rules$/, body: { rules: 3 }, language: "de", open: detectionSettings, inPlace: (t) => t.settings.rules.loadFailed },
    { screen: "the profile list", language: "en", url: /\/api\/profiles$/, body: { profiles: [{ id: 1 }] }, open: detectionSettings },
    { screen: "the project list", language: "en", url: /\/api\/projects$/, body: { projects: [] } },
    { screen: "the document list", language: "en", url: /\/api\/projects\/[^/]+\/documents$/, body: [{ id: 5, filename: null }] },
    { screen: "the settings", language: "en", url: /\/api\/settings$/, body: { ui_language: 5, default_pii_types: "all" } },
    {
      screen: "the processing log",
      language: "en",
      url: /\/api\/processing-log\?/,
      body: { entries: null, total: "many" },
      open: async (page, t) => {
        await page.getByRole("tab", { name: t.tabs.settings, exact: true }).click();
        await page.getByRole("button", { name: t.settings.groupPrivacy, exact: true }).click();
        await page.getByRole("button", { name: t.processingLog.open }).click();
      },
    },
  ];

  it.each(cases)("of $screen is the translated message, and the app goes on ($language)", async ({ url, body, language, open, inPlace }) => {
    const t = language === "de" ? de : en;
    await suite.standin.putSetting("ui_language", language);
    const page = await (await browser.newContext({ locale: language === "de" ? "de-DE" : "en-US" })).newPage();
    await page.route(url, (route) => (route.request().method() === "GET" ? route.fulfill({ status: 200, json: body }) : route.fallback()));
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("tab", { name: t.tabs.anonymize, exact: true }).waitFor();
    await open?.(page, t);
    await page.getByText(t.apiErrors.unexpectedAnswer).first().waitFor();
    if (inPlace) await page.getByRole("alert").getByText(inPlace(t)).waitFor();
    expect(await page.getByText(t.errorBoundary.title).count()).toBe(0);

    await page.keyboard.press("Escape");
    await page.getByRole("tab", { name: t.tabs.anonymize, exact: true }).click();
    await page.getByRole("textbox", { name: t.upload.pasteHint }).fill(LETTER_A);
    await page.getByRole("button", { name: t.upload.loadText }).click();
    await page.getByRole("button", { name: t.detection.detectPii }).waitFor();
  });

  it("of the model status is the model screen's message, with Retry and Skip", async () => {
    const page = await (await browser.newContext()).newPage();
    await page.route(/\/api\/models\/status$/, (route) => route.fulfill({ status: 200, json: { models: 3 } }));
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("alert").getByText(en.apiErrors.unexpectedAnswer).waitFor();
    await page.getByRole("button", { name: en.onboarding.retryDownload }).waitFor();
    await page.getByRole("button", { name: en.onboarding.skipForNow }).click();
    await page.getByRole("tab", { name: en.tabs.anonymize, exact: true }).waitFor();
  });
});
