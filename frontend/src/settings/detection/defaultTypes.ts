// Edits of the default PII types. The backend reads an empty list as "every type", so an edit that
// would leave none is never saved: the screen would show nothing ticked while every type is detected.
import type { PiiType } from "@/lib/api/types";
import { ALL_PII_TYPES } from "@/lib/pii";

export function allTypesSelected(types: readonly PiiType[]): boolean {
  const selected = new Set(types);
  return ALL_PII_TYPES.every((type) => selected.has(type));
}

/** A ticked type goes to the end of the list, not to its place in the catalogue. */
export function withTypeTicked(types: readonly PiiType[], type: PiiType, ticked: boolean): PiiType[] {
  if (!ticked) return types.filter((t) => t !== type);
  return types.includes(type) ? [...types] : [...types, type];
}

/** "Select all" gives every type in catalogue order; "Deselect all" gives none. */
export function withAllToggled(types: readonly PiiType[]): PiiType[] {
  return allTypesSelected(types) ? [] : [...ALL_PII_TYPES];
}
