import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

// Imports run one way: a module that both sides of a pair use lives below both (in lib, or in the
// lower folder), so each part can be read, tested and changed without the other coming along.
const root = __dirname;

function modulesUnder(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return modulesUnder(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$|\.d\.ts$/.test(entry.name) ? [path] : [];
  });
}

/** The modules of src that `file` imports, type-only and lazy imports included. */
function importsOf(file: string): string[] {
  const source = readFileSync(file, "utf8");
  const specifiers = [...source.matchAll(/(?:\bfrom|\bimport)\s*\(?\s*"([^"]+)"/g)].map((match) => match[1]!);
  return specifiers.flatMap((specifier) => {
    const base = specifier.startsWith("@/") ? join(root, specifier.slice(2)) : specifier.startsWith(".") ? resolve(dirname(file), specifier) : null;
    const found = base && ["", ".ts", ".tsx", "/index.ts", "/index.tsx"].map((suffix) => base + suffix).find((path) => /\.tsx?$/.test(path) && existsSync(path));
    return found ? [found] : [];
  });
}

const modules = modulesUnder(root);
const graph = new Map(modules.map((file) => [file, importsOf(file)]));
const name = (file: string) => relative(root, file);

/** One import circle, as the modules on it, or null. */
function firstCircle(): string[] | null {
  const state = new Map<string, "open" | "done">();
  const path: string[] = [];
  const visit = (file: string): string[] | null => {
    state.set(file, "open");
    path.push(file);
    for (const next of graph.get(file) ?? []) {
      if (state.get(next) === "open") return [...path.slice(path.indexOf(next)), next].map(name);
      const circle = state.has(next) ? null : visit(next);
      if (circle) return circle;
    }
    path.pop();
    state.set(file, "done");
    return null;
  };
  for (const file of modules) {
    const circle = state.has(file) ? null : visit(file);
    if (circle) return circle;
  }
  return null;
}

describe("import layering", () => {
  it("has no import circle", () => {
    expect(firstCircle()).toBeNull();
  });

  it.each([
    // The review shows the settings' profile select; the settings say a threshold's name from lib.
    ["settings", "review"],
    // Features start and stop runs through the actions; the actions know no feature's run.
    ["actions", "detection"],
  ])("nothing in %s imports from %s", (lower, upper) => {
    const crossing = modules
      .filter((file) => name(file).startsWith(`${lower}/`))
      .flatMap((file) => graph.get(file)!.filter((target) => name(target).startsWith(`${upper}/`)).map((target) => `${name(file)} → ${name(target)}`));
    expect(crossing).toEqual([]);
  });
});
