// Projects in the header: created, renamed, switched with their documents and mapping, deleted,
// with the built-in project protected.
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import de from "../src/i18n/locales/de.json";
import en from "../src/i18n/locales/en.json";
import { screenshotPath, standinSuite } from "./harness";
import { removeProjects, seedAnonymized } from "./seed";

const suite = standinSuite();
const { browser } = suite;

afterEach(async () => {
  await removeProjects(suite.standin.origin);
});

async function openApp(options: { locale?: string; colorScheme?: "light" | "dark" } = {}): Promise<Page> {
  const page = await (await browser.newContext(options)).newPage();
  await page.goto(`${suite.standin.origin}/`);
  await page.getByRole("banner").waitFor();
  return page;
}

const projectMenu = (page: Page, current: string) => page.getByRole("banner").getByRole("button", { name: current, exact: true });

async function openMenu(page: Page, current: string) {
  await projectMenu(page, current).click();
  await page.getByRole("menu").waitFor();
}

const projectGroup = (page: Page, name: string) => page.getByRole("menu").getByRole("group", { name, exact: true });

describe("project switcher", () => {
  it("creates, renames, switches and deletes projects; the built-in one stays protected", async () => {
    const letter = "Dear Anna Schmidt, please write to anna.schmidt@example.com.";
    const seeded = await seedAnonymized(suite.standin.origin, letter);
    const page = await openApp();

    // Only the built-in project: a single button.
    const newButton = page.getByRole("banner").getByRole("button", { name: "New Project" });
    await newButton.click();
    await page.getByText("Project created").waitFor();
    await projectMenu(page, "Default Project 2").waitFor();

    // The new project is current and has no mapping yet.
    await page.getByRole("tab", { name: "De-Anonymize", exact: true }).click();
    await page.getByRole("heading", { name: "No Mapping Available" }).waitFor();

    // The new project is numbered to tell it from the built-in one; only it can be renamed or deleted.
    await openMenu(page, "Default Project 2");
    const menu = page.getByRole("menu");
    expect(await menu.getByRole("group", { name: "Default Project", exact: true }).count()).toBe(1);
    expect(await menu.getByRole("group", { name: "Default Project 2", exact: true }).count()).toBe(1);
    expect(await menu.getByRole("menuitem", { name: "Rename" }).count()).toBe(1);
    expect(await menu.getByRole("menuitem", { name: "Delete" }).count()).toBe(1);
    await page.screenshot({ path: screenshotPath("projects-menu-light-en") });

    await menu.getByRole("menuitem", { name: "Rename" }).click();
    const dialog = page.getByRole("dialog", { name: "Rename Project" });
    const field = dialog.getByRole("textbox", { name: "Project name" });
    expect(await field.inputValue()).toBe("Default Project 2");
    await field.fill("   ");
    expect(await dialog.getByRole("button", { name: "Rename" }).isDisabled()).toBe(true);
    await field.fill("  Client letters  ");
    await field.press("Enter");
    await page.getByText("Project renamed").waitFor();
    await dialog.waitFor({ state: "hidden" });
    await projectMenu(page, "Client letters").waitFor();

    // Switching brings the built-in project's mapping with it, counted from the project.
    await openMenu(page, "Client letters");
    expect(await projectGroup(page, "Default Project").getByRole("menuitem", { name: "Rename" }).count()).toBe(0);
    await projectGroup(page, "Default Project").getByRole("menuitem", { name: /Default Project/ }).click();
    await projectMenu(page, "Default Project").waitFor();
    await page.getByText(`Active mapping: ${seeded.mapping.length} entities. Paste the LLM response below.`).waitFor();
    // ... and its documents.
    const documents = page.getByRole("navigation", { name: "Documents" });
    await page.getByRole("tab", { name: "Anonymize", exact: true }).click();
    await documents.getByText("Pasted text").waitFor();
    await page.getByRole("tab", { name: "De-Anonymize", exact: true }).click();

    // Deleting the current project falls back to the built-in one.
    await openMenu(page, "Default Project");
    await projectGroup(page, "Client letters").getByRole("menuitem", { name: /Client letters/ }).click();
    await page.getByRole("heading", { name: "No Mapping Available" }).waitFor();
    await page.getByRole("tab", { name: "Anonymize", exact: true }).click();
    await expect.poll(() => documents.count()).toBe(0);
    await openMenu(page, "Client letters");
    await projectGroup(page, "Client letters").getByRole("menuitem", { name: "Delete" }).click();
    const confirm = page.getByRole("dialog", { name: "Delete Project" });
    await confirm.getByText(/Are you sure you want to delete "Client letters"\?/).waitFor();
    await confirm.getByRole("button", { name: "Delete" }).click();
    await page.getByText("Project deleted").waitFor();
    await confirm.waitFor({ state: "hidden" });
    await page.getByRole("banner").getByRole("button", { name: "New Project" }).waitFor();
    await page.getByRole("tab", { name: "De-Anonymize", exact: true }).click();
    await page.getByText(`Active mapping: ${seeded.mapping.length} entities. Paste the LLM response below.`).waitFor();
  });

  it("keeps the delete dialog open with the reason when the backend refuses", async () => {
    const page = await openApp({ colorScheme: "dark" });
    await page.getByRole("banner").getByRole("button", { name: "New Project" }).click();
    await page.getByText("Project created").waitFor();
    await projectMenu(page, "Default Project 2").waitFor();
    await page.route("**/api/projects/*", (route) =>
      route.request().method() === "DELETE"
        ? route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify({ detail: "The project store is locked." }) })
        : route.fallback(),
    );
    await openMenu(page, "Default Project 2");
    await page.getByRole("menu").getByRole("menuitem", { name: "Delete" }).click();
    const confirm = page.getByRole("dialog", { name: "Delete Project" });
    await confirm.getByRole("button", { name: "Delete" }).click();
    await confirm.getByRole("alert").getByText("The project could not be deleted. It is still there with all its documents. Please try again.").waitFor();
    expect(await confirm.getByText("The project store is locked.").count()).toBe(0);
    expect(await confirm.isVisible()).toBe(true);
    expect(await page.getByText("Project deleted").count()).toBe(0);
    await page.screenshot({ path: screenshotPath("projects-delete-failed-dark-en") });

    await page.unroute("**/api/projects/*");
    await confirm.getByRole("button", { name: "Delete" }).click();
    await confirm.waitFor({ state: "hidden" });
    await page.getByText("Project deleted").waitFor();
  });

  it("numbers new projects, refuses a rename to a taken name and reports a refused one", async () => {
    const page = await openApp();
    await page.getByRole("banner").getByRole("button", { name: "New Project" }).click();
    await projectMenu(page, "Default Project 2").waitFor();
    await openMenu(page, "Default Project 2");
    await page.getByRole("menu").getByRole("menuitem", { name: "New Project" }).click();
    await projectMenu(page, "Default Project 3").waitFor();
    await openMenu(page, "Default Project 3");
    await projectGroup(page, "Default Project 3").getByRole("menuitem", { name: "Rename" }).click();
    const dialog = page.getByRole("dialog", { name: "Rename Project" });
    const field = dialog.getByRole("textbox", { name: "Project name" });
    const rename = dialog.getByRole("button", { name: "Rename" });
    for (const taken of ["Default Project 2", " default project "]) {
      await field.fill(taken);
      await dialog.getByRole("alert").getByText("Another project already has this name.").waitFor();
      expect(await rename.isDisabled()).toBe(true);
    }
    expect(await field.getAttribute("maxlength")).toBe("200");
    await field.fill("x".repeat(250));
    expect(await field.inputValue()).toHaveLength(200);

    await page.route("**/api/projects/*", (route) =>
      route.request().method() === "PATCH" || route.request().method() === "PUT"
        ? route.fulfill({ status: 422, contentType: "application/json", body: JSON.stringify({ detail: "name must hold 1 to 200 characters." }) })
        : route.fallback(),
    );
    await field.fill("Client letters");
    await rename.click();
    await dialog.getByRole("alert").getByText("The project could not be renamed. Its name stays as it was.").waitFor();
    expect(await dialog.isVisible()).toBe(true);
    expect(await page.getByText("Project renamed").count()).toBe(0);
    await page.screenshot({ path: screenshotPath("projects-rename-refused-light-en") });

    await page.unroute("**/api/projects/*");
    await rename.click();
    await page.getByText("Project renamed").waitFor();
    await projectMenu(page, "Client letters").waitFor();
  });

  it("names the built-in and a new project in the interface language; a delete that gets no answer says so in it", async () => {
    await suite.standin.putSetting("ui_language", "de");
    const page = await openApp({ locale: "de-DE", colorScheme: "dark" });
    await page.getByRole("tab", { name: "Anonymisieren", exact: true }).waitFor();
    await page.getByRole("banner").getByRole("button", { name: "Neues Projekt" }).click();
    await openMenu(page, "Standardprojekt 2");
    const menu = page.getByRole("menu");
    expect(await menu.getByRole("group", { name: "Standardprojekt", exact: true }).count()).toBe(1);
    expect(await menu.getByRole("group", { name: "Standardprojekt 2", exact: true }).count()).toBe(1);
    expect(await menu.getByText("Default Project").count()).toBe(0);
    await page.screenshot({ path: screenshotPath("projects-menu-dark-de") });

    await page.route("**/api/projects/*", (route) => (route.request().method() === "DELETE" ? route.abort("failed") : route.fallback()));
    await projectGroup(page, "Standardprojekt 2").getByRole("menuitem", { name: "Löschen" }).click();
    const confirm = page.getByRole("dialog", { name: "Projekt löschen" });
    await confirm.getByRole("button", { name: "Löschen" }).click();
    await confirm.getByRole("alert").getByText("Das Projekt konnte nicht gelöscht werden.", { exact: false }).waitFor();
    expect(await confirm.getByText(/fetch|TypeError/).count()).toBe(0);
  });
});

describe("delete questions", () => {
  const filled = (text: string, values: Record<string, string>) => text.replace(/\{\{(\w+)\}\}/g, (_, key: string) => values[key] ?? "");

  it.each([
    { language: "en", t: en, colorScheme: "light" },
    { language: "de", t: de, colorScheme: "dark" },
  ] as const)("say what a delete takes with it: the mapping of a document, a project's certificate ($language)", async ({ language, t, colorScheme }) => {
    await suite.standin.putSetting("ui_language", language);
    const created: string[] = [];
    try {
      await seedAnonymized(suite.standin.origin, "Dear Anna Schmidt, thank you.", "default", "brief.txt");
      for (const filename of ["notiz.txt", "alt.txt"]) {
        const doc = await suite.standin.api<{ id: string }>("POST", "/documents/paste", { text: "Nothing personal here.", filename });
        created.push(doc.id);
      }
      await suite.standin.api("POST", `/documents/${created[1]}/purge`, { purge_mapping: false });
      const certified = await suite.standin.api<{ id: string }>("POST", "/projects", { name: "Akte Weber" });
      await seedAnonymized(suite.standin.origin, "Dear Anna Schmidt, thank you.", certified.id);
      await suite.standin.api("POST", `/projects/${certified.id}/mapping/destroy`);
      await suite.standin.api("POST", "/projects", { name: "Akte Neu" });

      const page = await openApp({ colorScheme });
      await page.getByRole("tab", { name: t.tabs.anonymize, exact: true }).click();
      const documents = page.getByRole("navigation", { name: t.documents.title });
      const documentQuestions: Array<[string, string]> = [
        ["brief.txt", filled(t.documents.deleteConfirmAnonymized, { name: "brief.txt", purge: t.documents.purgeButton })],
        ["notiz.txt", filled(t.documents.deleteConfirm, { name: "notiz.txt" })],
        ["alt.txt", filled(t.documents.deleteConfirmPurged, { name: "alt.txt" })],
      ];
      for (const [file, question] of documentQuestions) {
        await documents.getByRole("listitem").filter({ hasText: file }).getByRole("button", { name: t.common.delete, exact: true }).click();
        const dialog = page.getByRole("dialog", { name: t.documents.deleteTitle });
        await dialog.getByText(question, { exact: true }).waitFor();
        if (file === "brief.txt") await page.screenshot({ path: screenshotPath(`documents-delete-anonymized-${colorScheme}-${language}`) });
        await dialog.getByRole("button", { name: t.common.cancel }).click();
        await dialog.waitFor({ state: "hidden" });
      }

      const projectQuestions: Array<[string, string]> = [
        ["Akte Weber", filled(t.projects.deleteConfirmCertificate, { name: "Akte Weber" })],
        ["Akte Neu", filled(t.projects.deleteConfirm, { name: "Akte Neu" })],
      ];
      for (const [name, question] of projectQuestions) {
        await openMenu(page, t.projects.defaultProject);
        await projectGroup(page, name).getByRole("menuitem", { name: t.common.delete, exact: true }).click();
        const dialog = page.getByRole("dialog", { name: t.projects.deleteProject });
        await dialog.getByText(question, { exact: true }).waitFor();
        if (name === "Akte Weber") await page.screenshot({ path: screenshotPath(`projects-delete-certificate-${colorScheme}-${language}`) });
        await dialog.getByRole("button", { name: t.common.cancel }).click();
        await dialog.waitFor({ state: "hidden" });
      }
      expect((await suite.standin.api<unknown[]>("GET", "/projects")).length).toBe(3);
    } finally {
      const listed = await suite.standin.api<Array<{ id: string; filename: string }>>("GET", "/projects/default/documents");
      for (const doc of listed.filter((d) => d.filename === "brief.txt" || created.includes(d.id))) {
        await suite.standin.api("DELETE", `/documents/${doc.id}`);
      }
      await suite.standin.putSetting("ui_language", "en");
    }
  });

  it("keeps a long file name inside the question (German, 1280 wide)", async () => {
    await suite.standin.putSetting("ui_language", "de");
    const name = `${"Vertrag_Mueller_Schmidt_2024_final_".repeat(6)}.txt`;
    try {
      await seedAnonymized(suite.standin.origin, "Dear Anna Schmidt, thank you.", "default", name);
      const page = await openApp();
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.getByRole("tab", { name: de.tabs.anonymize, exact: true }).click();
      const documents = page.getByRole("navigation", { name: de.documents.title });
      await documents.getByRole("listitem").filter({ hasText: name.slice(0, 20) }).getByRole("button", { name: de.common.delete, exact: true }).click();
      const dialog = page.getByRole("dialog", { name: de.documents.deleteTitle });
      const question = dialog.getByText(filled(de.documents.deleteConfirmAnonymized, { name, purge: de.documents.purgeButton }), { exact: true });
      await question.waitFor();
      const widths = await question.evaluate((element) => ({ scroll: element.scrollWidth, client: element.clientWidth }));
      expect(widths.scroll).toBeLessThanOrEqual(widths.client);
      await dialog.getByRole("button", { name: de.common.cancel }).click();
    } finally {
      const listed = await suite.standin.api<Array<{ id: string; filename: string }>>("GET", "/projects/default/documents");
      for (const doc of listed.filter((d) => d.filename === name)) await suite.standin.api("DELETE", `/documents/${doc.id}`);
      await suite.standin.putSetting("ui_language", "en");
    }
  });
});
