import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogFooter } from "@/components/ui/dialog";
import { Spinner } from "@/components/ui/spinner";
import { api } from "@/lib/api/client";
import { noteAllDataDeleted } from "./deletedNotice";
import { toastFailure } from "./failure";
import { useBusy } from "./useBusy";

/**
 * Asks before everything is wiped. While the deletion runs the dialog stays: closing it then would
 * hide whether the deletion worked, and the reload that follows success would come unannounced.
 */
export function DeleteAllDataDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t } = useTranslation();
  const [busy, run] = useBusy();

  const deleteAll = () =>
    run(async () => {
      try {
        await api.security.deleteAllData();
      } catch (error) {
        toastFailure("settings.deleteAllFailed", error);
        return;
      }
      noteAllDataDeleted();
      onOpenChange(false);
      // Every store starts afresh from the emptied backend; the reloaded page says what happened.
      window.location.reload();
    });

  return (
    <Dialog open={open} onOpenChange={(next) => (busy ? undefined : onOpenChange(next))}>
      <DialogContent
        title={t("settings.deleteAllConfirmTitle")}
        description={t("settings.deleteAllConfirmBody")}
        hideClose={busy}
      >
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={() => onOpenChange(false)}>
            {t("common.cancel")}
          </Button>
          <Button variant="destructive" disabled={busy} onClick={() => void deleteAll()}>
            {busy && <Spinner label={t("common.processing")} />}
            {t("settings.deleteAllData")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
