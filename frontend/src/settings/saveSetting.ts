// Every Settings control that writes a backend setting goes through here, so that each write ends
// in exactly one toast.
import { toast } from "sonner";
import i18n from "@/i18n";
import { updateSetting } from "@/actions/settings";
import type { SettingKey, SettingValue } from "@/stores/settings";

export async function saveSetting(key: SettingKey, value: SettingValue): Promise<boolean> {
  const saved = await updateSetting(key, value);
  if (saved) toast.success(i18n.t("toast.settingsSaved"));
  else toast.error(i18n.t("toast.settingsSaveFailed"));
  return saved;
}

/** A threshold as the backend stores it: a clean decimal such as "0.6", never 0.6000000000000001. */
export function thresholdText(value: number): string {
  return String(Math.round(value * 100) / 100);
}
