// Toasts in front of the dialogs a person opens while they show: the crash-report hint with its
// button and two refused files stacked under it cover no control of the dialog, and stay whole in
// the window with their own buttons free, at the window's first size and at its narrowest.
import type { Page } from "playwright-core";
import { beforeAll, describe, expect, it } from "vitest";
import de from "../src/i18n/locales/de.json";
import en from "../src/i18n/locales/en.json";
import { screenshotPath, standinSuite } from "./harness";
import { seedAnonymized } from "./seed";

const suite = standinSuite();
const { browser } = suite;
type Texts = typeof en;

const OTHER_PROJECT = "Akte Weber";

beforeAll(async () => {
  const project = await suite.standin.api<{ id: string }>("POST", "/projects", { name: OTHER_PROJECT });
  await seedAnonymized(suite.standin.origin, "Max Mustermann lives in Berlin, max@example.com.", project.id);
  const [{ id: document_id }] = await suite.standin.api<{ id: string }[]>("GET", `/projects/${project.id}/documents`);
  // A detection changed after anonymising leaves the document for the restorability report.
  const [detection] = await suite.standin.api<{ id: string }[]>("GET", `/documents/${document_id}/detections`);
  await suite.standin.api("PATCH", `/documents/${document_id}/detections/${detection!.id}`, { status: "rejected" });
});

type Open = (page: Page, t: Texts) => Promise<void>;

/** Opens a group of the settings and clicks the button named there, after `before` if given. */
const fromSettings =
  (group: (t: Texts) => string, button: (t: Texts) => string, before?: Open): Open =>
  async (page, t) => {
    await page.getByRole("tab", { name: t.tabs.settings, exact: true }).click();
    await page.getByRole("button", { name: group(t), exact: true }).click();
    await before?.(page, t);
    await page.getByRole("button", { name: button(t) }).click();
  };
const privacy = (t: Texts) => t.settings.groupPrivacy;
const detection = (t: Texts) => t.settings.groupDetection;

/** Each dialog, opened the way a person opens it (the tour shows by itself), none confirmed. */
const DIALOGS: { name: string; open: Open; showTour?: boolean }[] = [
  { name: "processing log", open: fromSettings(privacy, (t) => t.processingLog.open) },
  { name: "restorability report", open: fromSettings(privacy, (t) => t.restorability.run) },
  {
    name: "destroy mapping",
    open: fromSettings(privacy, (t) => t.destroyMapping.action, async (page, t) => {
      await page.getByRole("combobox", { name: t.projects.projectName }).click();
      await page.getByRole("option", { name: OTHER_PROJECT }).click();
    }),
  },
  { name: "delete all data", open: fromSettings(privacy, (t) => t.settings.deleteAllData) },
  { name: "key backup guide", open: fromSettings(privacy, (t) => t.settings.moveMachineStart) },
  { name: "crash report sample", open: fromSettings(privacy, (t) => t.settings.crashReports.viewSample) },
  { name: "rule", open: fromSettings(detection, (t) => t.settings.rules.add) },
  { name: "profile", open: fromSettings(detection, (t) => t.settings.profiles.saveAsNew) },
  {
    name: "project delete",
    open: async (page, t) => {
      await page.getByRole("banner").getByRole("button", { name: t.projects.defaultProject, exact: true }).click();
      await page.getByRole("menu").getByRole("group", { name: OTHER_PROJECT, exact: true }).getByRole("menuitem", { name: t.common.delete }).click();
    },
  },
  { name: "tour", open: async () => {}, showTour: true },
];

const LOOKS = [
  { language: "en", locale: "en-US", colorScheme: "light", t: en, hint: "crash reports" },
  { language: "de", locale: "de-DE", colorScheme: "dark", t: de, hint: "Absturzberichte" },
] as const;
const SIZES = [
  [1280, 800],
  [1024, 768],
] as const;
const CASES = DIALOGS.flatMap((dialog) =>
  LOOKS.flatMap((look) => SIZES.map(([width, height]) => ({ ...look, ...dialog, dialog: dialog.name, width, height }))),
);

/**
 * Drops a file the intake refuses, which stacks its error toast. Found by its label, not its role:
 * under the tour the page is hidden from the accessibility tree, and the tour's pictures hold a
 * text box of their own.
 */
async function dropRefused(page: Page, t: Texts, fileName: string): Promise<void> {
  await page.locator(`textarea[aria-label="${t.upload.pasteHint}"]`).dispatchEvent("drop", {
    dataTransfer: await page.evaluateHandle((name) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(["x"], name, { type: "application/x-msdownload" }));
      return transfer;
    }, fileName),
  });
}

/**
 * The toasts and the open dialog once both have come to rest: each control of the dialog as much
 * of it as its scrolling boxes show, and whether the point at its middle reaches it; each toast with
 * its buttons and whether the point at theirs reaches them.
 */
function measure(page: Page) {
  return page.evaluate(() => {
    interface Box {
      left: number;
      top: number;
      right: number;
      bottom: number;
    }
    const box = (element: Element): Box => {
      const { left, top, right, bottom } = element.getBoundingClientRect();
      return { left, top, right, bottom };
    };
    const dialog = [...document.querySelectorAll('[role="dialog"]')].at(-1)!;
    /** The part of the control its scrolling boxes (a list, the dialog) let through. */
    const shownBox = (control: Element): Box => {
      const shown = box(control);
      for (let clip = control.parentElement; clip && clip !== document.body; clip = clip.parentElement) {
        if (getComputedStyle(clip).overflow === "visible") continue;
        const limit = box(clip);
        shown.left = Math.max(shown.left, limit.left);
        shown.top = Math.max(shown.top, limit.top);
        shown.right = Math.min(shown.right, limit.right);
        shown.bottom = Math.min(shown.bottom, limit.bottom);
      }
      return shown;
    };
    const reached = (element: Element, b: Box) => {
      const hit = document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
      return hit !== null && (element.contains(hit) || hit.contains(element));
    };
    const controls = [...dialog.querySelectorAll("button, textarea, input, select, a[href], [role=combobox], [role=tab], [role=button], [role=switch], [role=checkbox]")]
      // Not the hidden inputs a switch keeps for a form, nor the tour's pictures of the page.
      .filter((control) => !control.closest("[inert], [aria-hidden=true]"))
      .map((control) => ({ control, shown: shownBox(control) }))
      .filter(({ shown }) => shown.right - shown.left > 1 && shown.bottom - shown.top > 1)
      .map(({ control, shown }) => ({
        name: control.getAttribute("aria-label") || control.textContent || control.closest("label")?.textContent || control.localName,
        box: shown,
        reached: reached(control, shown),
        // Not cut at the dialog's sides, as a field too wide for a narrowed dialog would be.
        whole: box(control).left >= box(dialog).left && box(control).right <= box(dialog).right,
      }));
    const toasts = [...document.querySelectorAll("[data-sonner-toast]")];
    return {
      resting: [dialog, ...toasts].every((element) => element.getAnimations({ subtree: true }).length === 0),
      dialog: box(dialog),
      controls,
      toasts: toasts.map((toast) => ({
        box: box(toast),
        textWidth: toast.querySelector("[data-content]")!.getBoundingClientRect().width,
        buttons: [...toast.querySelectorAll("button")].map((button) => reached(button, box(button))),
      })),
    };
  });
}

type Layout = Awaited<ReturnType<typeof measure>>;
const overlaps = (a: Layout["dialog"], b: Layout["dialog"]) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

describe("toasts in front of a dialog", () => {
  it.each(CASES)("cover no control of the $dialog dialog at $width×$height ($language)", async ({ locale, language, colorScheme, t, hint, open, showTour, width, height, dialog }) => {
    await suite.standin.putSetting("ui_language", language);
    await suite.standin.putSetting("onboarding_completed", "true");
    // The one-time hint: a notice of 15 s with a button, the longest toast there is.
    await suite.standin.putSetting("crash_hint_shown", "false");
    const context = await browser.newContext({ locale, colorScheme, showTour });
    // The toasts' timers stand still while the page counts as hidden, so the stack stays for as long
    // as the dialog takes to open, however busy the machine.
    await context.addInitScript(() => Object.defineProperty(Document.prototype, "hidden", { get: () => true }));
    const page = await context.newPage();
    await page.setViewportSize({ width, height });
    await page.goto(`${suite.standin.origin}/`);
    const toasts = page.locator("[data-sonner-toast]");
    await toasts.filter({ hasText: hint }).waitFor();
    await dropRefused(page, t, "setup.exe");
    await dropRefused(page, t, "disk.bin");
    await toasts.filter({ hasText: "disk.bin" }).waitFor();
    await open(page, t);
    await page.getByRole("dialog").last().waitFor();

    let layout = await measure(page);
    await expect.poll(async () => {
      layout = await measure(page);
      return layout.resting && layout.toasts.length === 3;
    }, { timeout: 15_000 }).toBe(true);
    await page.screenshot({ path: screenshotPath(`dialog-toasts-${dialog.replaceAll(" ", "-")}-${width}-${language}`) });

    expect(layout.controls.length).toBeGreaterThan(0);
    const covered = layout.controls.filter(({ box }) => layout.toasts.some((toast) => overlaps(toast.box, box)));
    expect(covered.map(({ name }) => name)).toEqual([]);
    expect(layout.controls.filter(({ reached, whole }) => !reached || !whole).map(({ name }) => name)).toEqual([]);
    expect(layout.dialog.left).toBeGreaterThanOrEqual(0);
    expect(layout.dialog.right).toBeLessThanOrEqual(width);
    for (const toast of layout.toasts) {
      // Whole in the window, readable, and its close and action buttons take a click.
      expect(toast.box.left).toBeGreaterThanOrEqual(0);
      expect(toast.box.right).toBeLessThanOrEqual(width);
      expect(toast.box.top).toBeGreaterThanOrEqual(0);
      expect(toast.textWidth).toBeGreaterThanOrEqual(200);
      expect(toast.buttons).not.toContain(false);
    }
  });
});
