import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";

// The space-* and divide-* utilities compile to rules like `.space-y-2 > :not(:last-child)`, whose
// last part names no class, so WebKit tests every element against them and then restyles a whole
// subtree whenever a last child comes or goes: each popover opened or closed over a megabyte of
// review text cost over 100 ms. Stacks use `[&>*+*]:mt-N` and dividers `[&>*+*]:border-t`.
const SRC = join(__dirname, "..");
const UTILITY = /(?<![\w-])-?(space|divide)-[xy](-[\w./[\]]+)?(?![\w-])/;

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.(tsx?|css)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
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
});
