import i18n from "i18next";
import { toast } from "sonner";
import type { Notice } from "./exportFormats";

export function showNotice({ kind, key, values, duration }: Notice): void {
  toast[kind](i18n.t(key, values), duration === undefined ? undefined : { duration });
}
