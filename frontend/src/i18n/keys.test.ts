// The two tables must hold the same keys, and every key the code names must exist in them.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";
import { compareTables, flattenTable } from "../../scripts/check-locales.mjs";
import { ALL_PII_TYPES, CONFIDENCE_BANDS, RECLASSIFY_GROUPS } from "@/lib/pii";
import de from "./locales/de.json";
import en from "./locales/en.json";

type Table = { [key: string]: string | Table };

function flatKeys(table: Table, prefix = ""): string[] {
  return Object.entries(table).flatMap(([name, value]) =>
    typeof value === "string" ? [prefix + name] : flatKeys(value, `${prefix}${name}.`),
  );
}

const enKeys = new Set(flatKeys(en as Table));
const deKeys = new Set(flatKeys(de as Table));

/** A key asked for with count exists only in its suffixed forms. */
function hasKey(key: string): boolean {
  return enKeys.has(key) || deKeys.has(key) || (enKeys.has(`${key}_one`) && enKeys.has(`${key}_other`));
}

const srcRoot = join(__dirname, "..");

function sourceFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return name === "test" || name === "locales" ? [] : sourceFiles(path);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

/** Every quoted string literal of the form group.key, for the tables' groups (comments use backticks). */
function keysNamedInCode(): { key: string; file: string }[] {
  const groups = Object.keys(en).join("|");
  const literal = new RegExp(`(["'])((?:${groups})\\.[A-Za-z0-9_.]+)\\1`, "g");
  return sourceFiles(srcRoot).flatMap((file) =>
    [...readFileSync(file, "utf8").matchAll(literal)].map((match) => ({ key: match[2], file: relative(srcRoot, file) })),
  );
}

describe("translation tables", () => {
  it("hold the same keys in English and German, in the agreed groups, plural pairs and placeholders", () => {
    expect(compareTables(flattenTable(en), flattenTable(de))).toEqual([]);
  });

  it("hold every key the code names", () => {
    const named = keysNamedInCode();
    expect(named.length).toBeGreaterThan(0);
    expect(named.filter(({ key }) => !hasKey(key))).toEqual([]);
  });

  it("hold the keys the catalogue builds at run time", () => {
    const built = [
      ...ALL_PII_TYPES.map((type) => `piiTypes.${type}`),
      ...RECLASSIFY_GROUPS.map((group) => group.headingKey),
      ...Object.values(CONFIDENCE_BANDS).map((band) => band.labelKey),
    ];
    expect(built.filter((key) => !hasKey(key))).toEqual([]);
  });
});
