import i18n from "i18next";
import { toast } from "sonner";
import { copyText } from "@/lib/shell";

/** Copies the text and tells the person whether it worked; answers whether it did. */
export async function copyToClipboard(text: string): Promise<boolean> {
  try {
    await copyText(text);
  } catch {
    toast.error(i18n.t("toast.copyFailed"));
    return false;
  }
  toast.success(i18n.t("toast.copied"));
  return true;
}

export function useClipboard(): { copyToClipboard: (text: string) => Promise<boolean> } {
  return { copyToClipboard };
}
