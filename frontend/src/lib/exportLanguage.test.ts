import { describe, expect, it } from "vitest";
import { exportLanguage } from "./exportLanguage";

describe("exportLanguage", () => {
  it.each([
    ["de", "de"],
    ["de-DE", "de"],
    ["DE-at", "de"],
    ["en", "en"],
    ["en-US", "en"],
    ["fr", "en"],
    ["", "en"],
  ])("%j asks for %s", (language, expected) => {
    expect(exportLanguage(language)).toBe(expected);
  });
});
