export const EXPECTED_GROUP_SIZES: Record<string, number>;
export function loadTable(language: string): Record<string, unknown>;
export function flattenTable(table: Record<string, unknown>, prefix?: string): Map<string, string>;
export function compareTables(en: Map<string, string>, de: Map<string, string>): string[];
