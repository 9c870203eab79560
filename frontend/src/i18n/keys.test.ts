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

  // Keys formed from a value at run time cannot be found in the code; each family must cover every
  // value that can occur.
  it.each([
    ["detection.stageName", ["queue", "patterns", "ner", "slm"]],
    [
      "detection.warnings",
      ["slm_low_memory", "slm_not_downloaded", "slm_not_installed", "slm_unavailable", "slm_all_failed", "model_unavailable", "slm_lighter_model"],
    ],
    [
      "warnings",
      [
        "SCANNED_PAGES", "IMAGES_NOT_SCANNED", "SPREADSHEET_TRUNCATED", "OCR_APPLIED", "OCR_LOW_CONFIDENCE",
        "EMAIL_ATTACHMENT_UNSUPPORTED", "EMAIL_ATTACHMENT_UNREADABLE", "EMAIL_ATTACHMENT_TOO_LARGE",
        "EMAIL_ATTACHMENT_LIMIT", "EMAIL_DEPTH_LIMIT", "EMAIL_PART_MALFORMED", "EMAIL_BODY_UNAVAILABLE", "EMAIL_PARTS_LIMIT",
      ],
    ],
    [
      "apiErrors",
      [
        "PASSWORD_PROTECTED", "SCANNED_DOCUMENT", "UNSUPPORTED_FILE_TYPE", "DOCUMENT_TOO_LARGE", "EXTRACTION_FAILED",
        "ENCRYPTION_FAILED", "KEY_RECOVERY_REQUIRED", "PROJECT_NOT_FOUND", "DOCUMENT_NOT_FOUND",
        "pasteFailed", "sampleFailed", "uploadFailed", "loadFailed",
      ],
    ],
    ["roundTripGuide.steps", ["sample", "detect", "review", "anonymize", "copy", "openDeanon", "tryResponse", "restore"]],
    ["presets", ["legal.name", "legal.description", "medical.name", "medical.description", "hr.name", "hr.description", "financial.name", "financial.description"]],
    [
      "processingLog.chain",
      ["ok", "okHint", "broken", "brokenHint", "head_mismatch", "head_mismatchHint", "head_unverifiable", "head_unverifiableHint"],
    ],
    ["settings.rules.kind", ["never_flag", "always_flag"]],
  ])("hold the run-time family %s", (family, values) => {
    expect(values.map((value) => `${family}.${value}`).filter((key) => !hasKey(key))).toEqual([]);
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
