// "All data deleted" has to outlive the reload that follows the deletion: a toast shown before it
// vanishes with the page in the same instant. The page's session storage carries the word across.
import { toast } from "sonner";
import i18n from "@/i18n";

const ALL_DATA_DELETED_KEY = "quelda_all_data_deleted";

/** Leaves the notice for the reloaded page; where the page cannot keep it, it shows at once. */
export function noteAllDataDeleted(): void {
  try {
    sessionStorage.setItem(ALL_DATA_DELETED_KEY, "true");
  } catch {
    toast.success(i18n.t("settings.allDataDeleted"));
  }
}

/** Shows the notice a deletion left before the reload, once. */
export function showAllDataDeletedNotice(): void {
  let noted = false;
  try {
    noted = sessionStorage.getItem(ALL_DATA_DELETED_KEY) !== null;
    sessionStorage.removeItem(ALL_DATA_DELETED_KEY);
  } catch {
    return;
  }
  if (noted) toast.success(i18n.t("settings.allDataDeleted"));
}
