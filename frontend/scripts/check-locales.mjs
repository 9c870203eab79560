#!/usr/bin/env node
// Compares the English and German translation tables: per-group key counts against the
// agreed group sizes, keys present in only one table, plural keys missing their partner
// form, and texts whose {{placeholders}} differ between the two languages.
// Prints a report and exits with status 1 when anything is off.
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

const LOCALES_DIR = new URL("../src/i18n/locales/", import.meta.url);

export const EXPECTED_GROUP_SIZES = {
  common: 23,
  tabs: 3,
  upload: 20,
  detection: 53,
  review: 64,
  anonymize: 50,
  roundTripGuide: 13,
  deanonymize: 46,
  settings: 213,
  onboarding: 25,
  startup: 9,
  errorBoundary: 3,
  search: 9,
  update: 7,
  piiTypes: 21,
  documents: 19,
  projects: 13,
  journey: 5,
  toast: 33,
  apiErrors: 15,
  warnings: 13,
  tour: 16,
  moveMachine: 25,
  keyBackup: 2,
  crashReports: 2,
  restorability: 16,
  exportMapping: 8,
  destroyMapping: 33,
  processingLog: 56,
  presets: 8,
  toolbar: 1,
};

const PLURAL_SUFFIXES = ["_one", "_other"];

export function loadTable(language) {
  return JSON.parse(readFileSync(new URL(`${language}.json`, LOCALES_DIR), "utf8"));
}

/** Flattens a nested table into a map from dotted key to text. */
export function flattenTable(table, prefix = "") {
  const flat = new Map();
  for (const [name, value] of Object.entries(table)) {
    const key = prefix + name;
    if (value !== null && typeof value === "object") {
      for (const [inner, text] of flattenTable(value, `${key}.`)) flat.set(inner, text);
    } else {
      flat.set(key, value);
    }
  }
  return flat;
}

function groupCounts(flat) {
  const counts = {};
  for (const key of flat.keys()) {
    const group = key.split(".")[0];
    counts[group] = (counts[group] ?? 0) + 1;
  }
  return counts;
}

function placeholders(text) {
  return [...String(text).matchAll(/\{\{\s*([^}\s]+)\s*\}\}/g)].map((m) => m[1]).sort();
}

function missingPluralPartners(flat) {
  const missing = [];
  for (const key of flat.keys()) {
    const suffix = PLURAL_SUFFIXES.find((s) => key.endsWith(s));
    if (!suffix) continue;
    const base = key.slice(0, -suffix.length);
    for (const other of PLURAL_SUFFIXES) {
      if (!flat.has(base + other)) missing.push(base + other);
    }
  }
  return missing;
}

/** Gives every problem found between the two flattened tables as a line of text. */
export function compareTables(en, de) {
  const problems = [];
  const enCounts = groupCounts(en);
  const deCounts = groupCounts(de);
  const groups = new Set([...Object.keys(EXPECTED_GROUP_SIZES), ...Object.keys(enCounts), ...Object.keys(deCounts)]);
  for (const group of groups) {
    const expected = EXPECTED_GROUP_SIZES[group];
    if (enCounts[group] !== expected || deCounts[group] !== expected) {
      problems.push(`group ${group}: en ${enCounts[group] ?? 0}, de ${deCounts[group] ?? 0}, expected ${expected ?? "no such group"}`);
    }
  }
  for (const key of en.keys()) if (!de.has(key)) problems.push(`only in en: ${key}`);
  for (const key of de.keys()) if (!en.has(key)) problems.push(`only in de: ${key}`);
  for (const [language, flat] of [["en", en], ["de", de]]) {
    for (const key of missingPluralPartners(flat)) problems.push(`${language}: plural form missing: ${key}`);
    for (const [key, text] of flat) {
      if (typeof text !== "string" || text === "") problems.push(`${language}: empty or non-text value: ${key}`);
    }
  }
  for (const [key, text] of en) {
    if (!de.has(key)) continue;
    const enNames = placeholders(text).join(", ");
    const deNames = placeholders(de.get(key)).join(", ");
    if (enNames !== deNames) problems.push(`placeholders differ in ${key}: en {${enNames}} de {${deNames}}`);
  }
  return problems;
}

function printCounts(en, de) {
  const enCounts = groupCounts(en);
  const deCounts = groupCounts(de);
  console.log("group".padEnd(16), "en".padStart(4), "de".padStart(4), "expected".padStart(9));
  for (const [group, expected] of Object.entries(EXPECTED_GROUP_SIZES)) {
    console.log(group.padEnd(16), String(enCounts[group] ?? 0).padStart(4), String(deCounts[group] ?? 0).padStart(4), String(expected).padStart(9));
  }
  const expectedTotal = Object.values(EXPECTED_GROUP_SIZES).reduce((a, b) => a + b, 0);
  console.log("total".padEnd(16), String(en.size).padStart(4), String(de.size).padStart(4), String(expectedTotal).padStart(9));
}

function main() {
  const en = flattenTable(loadTable("en"));
  const de = flattenTable(loadTable("de"));
  printCounts(en, de);
  const problems = compareTables(en, de);
  for (const problem of problems) console.log(problem);
  console.log(problems.length === 0 ? "locales: OK" : `locales: ${problems.length} problem(s)`);
  process.exitCode = problems.length === 0 ? 0 : 1;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) main();
