// @vitest-environment node
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { compile } from "@tailwindcss/node";
import { Scanner } from "@tailwindcss/oxide";
import { describe, expect, it } from "vitest";

// The space-* and divide-* utilities compile to rules like `.space-y-2 > :not(:last-child)`, whose
// last part names no class, so WebKit tests every element against them and then restyles a whole
// subtree whenever a last child comes or goes: each popover opened or closed over a megabyte of
// review text cost over 100 ms. Stacks use `[&>*+*]:mt-N` and dividers `[&>*+*]:border-t`.
const SRC = join(__dirname, "..");
const FRONTEND = join(SRC, "..");
const UTILITY = /(?<![\w-])-?(space|divide)-[xy](-[\w./[\]]+)?(?![\w-])/;
// Pseudo-classes that ask where an element stands among its siblings.
const SIBLING_POSITION = /:(first-child|last-child|only-child|nth-child|nth-last-child|first-of-type|last-of-type|only-of-type|nth-of-type|nth-last-of-type)\b/;

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.(tsx?|css)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** The app's style sheet as the build makes it: the utilities of every file the build scans. */
async function builtSheet(): Promise<string> {
  const compiler = await compile(readFileSync(join(SRC, "index.css"), "utf8"), { base: SRC, onDependency: () => undefined });
  const root = compiler.root === "none" ? [] : compiler.root === null ? [{ base: FRONTEND, pattern: "**/*", negated: false }] : [{ ...compiler.root, negated: false }];
  return compiler.build(new Scanner({ sources: [...root, ...compiler.sources] }).scan());
}

describe("style rules", () => {
  it("no source uses a space or divide utility", () => {
    const offenders = sources(SRC).flatMap((path) =>
      readFileSync(path, "utf8")
        .split("\n")
        .flatMap((line, index) => (UTILITY.test(line) ? [`${relative(SRC, path)}:${index + 1}: ${line.trim()}`] : [])),
    );
    expect(offenders).toEqual([]);
  });

  // A test's own words are scanned like any source: this file's comment once put such a rule back.
  it("the built sheet has no rule that asks for an element's place among its siblings", async () => {
    const sheet = await builtSheet();
    const selectors = [...sheet.matchAll(/([^{};]+)\{/g)].map((match) => match[1]!.trim()).filter((selector) => !selector.startsWith("@"));
    expect(selectors.length).toBeGreaterThan(100);
    expect(selectors.filter((selector) => SIBLING_POSITION.test(selector))).toEqual([]);
  }, 60_000);
});
