import { toast } from "sonner";
import i18n from "@/i18n";

/**
 * Says which operation failed, in the person's language, with the text under `key`; the cause (an
 * address, an exception, a status) means nothing to the person and goes to the console instead.
 */
export function toastFailure(key: string, error: unknown, params?: Record<string, unknown>): void {
  console.error(`[${key}]`, error);
  toast.error(i18n.t(key, params));
}
