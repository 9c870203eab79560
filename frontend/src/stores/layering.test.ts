import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

// A store that imported another would let data flow in circles again; spanning actions belong in
// src/actions, above the stores.
describe("store layering", () => {
  const dir = __dirname;
  const modules = readdirSync(dir).filter((name) => name.endsWith(".ts") && !name.endsWith(".test.ts"));

  it.each(modules)("%s imports no other store and no action", (name) => {
    const source = readFileSync(join(dir, name), "utf8");
    const imports = [...source.matchAll(/from\s+"([^"]+)"/g)].map((m) => m[1]);
    expect(imports.filter((path) => path.startsWith("./") || path.startsWith("@/stores") || path.startsWith("@/actions"))).toEqual([]);
  });
});
