import { describe, expect, it } from "vitest";
import type { Project } from "@/lib/api/types";
import i18n from "@/i18n";
import { isProjectNameTaken, projectDisplayName, uniqueProjectName } from "./projectNames";

const projects = (...names: string[]): Project[] =>
  names.map((name, index) => ({ id: `p${index}`, name }) as Project);

describe("project names", () => {
  it.each([
    ["no project", [], "Default Project"],
    ["another name only", ["Clients"], "Default Project"],
    ["the name taken", ["Default Project"], "Default Project 2"],
    ["the name taken in other case and blanks", [" default project "], "Default Project 2"],
    ["the first numbers taken", ["Default Project", "Default Project 2", "Default Project 3"], "Default Project 4"],
    ["a gap in the numbers", ["Default Project", "Default Project 3"], "Default Project 2"],
  ])("gives a new project a free name with %s", (_case, names, expected) => {
    expect(uniqueProjectName("Default Project", projects(...names))).toBe(expected);
  });

  it("finds a name taken only among the other projects", () => {
    const list = projects("Clients", "Default Project");
    expect(isProjectNameTaken("clients ", list)).toBe(true);
    expect(isProjectNameTaken("Clients", list, "p0")).toBe(false);
    expect(isProjectNameTaken("Default Project", list, "p0")).toBe(true);
  });

  it.each([
    ["en", "Default Project", "Default Project 2"],
    ["de", "Standardprojekt", "Standardprojekt 2"],
  ])("names the built-in project in the interface language (%s), and no new project shares its name", async (language, shown, next) => {
    await i18n.changeLanguage(language);
    try {
      const list = [{ id: "default", name: "Default Project" } as Project, { id: "p1", name: "Clients" } as Project];
      expect(list.map(projectDisplayName)).toEqual([shown, "Clients"]);
      expect(uniqueProjectName(i18n.t("projects.defaultProject"), list)).toBe(next);
    } finally {
      await i18n.changeLanguage("en");
    }
  });
});
