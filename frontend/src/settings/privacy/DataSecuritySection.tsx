import { AlertTriangle, Download, Lock, ShieldCheck, Trash2, Upload } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import i18n from "@/i18n";
import { api, ApiError } from "@/lib/api/client";
import type { RestorabilityReport } from "@/lib/api/types";
import { SettingsSection } from "@/settings/SettingsSection";
import { DeleteAllDataDialog } from "./DeleteAllDataDialog";
import { toastFailure } from "./failure";
import { KeyField } from "./KeyField";
import { backupEncryptionKey, keyRestoredEvent, restoreEncryptionKey, sectionRestoreErrorKey } from "./keyBackup";
import { MoveMachineWizard } from "./MoveMachineWizard";
import { RestorabilityReportDialog } from "./RestorabilityReportDialog";
import { useBusy } from "./useBusy";

/**
 * Asks once per showing whether stored data waits for another key. A key restored anywhere (here,
 * in the guided restore or in the move guide of the next section) ends the wait.
 */
function useRecoveryNeeded(): boolean {
  const [needed, setNeeded] = useState(false);
  useEffect(() => {
    let shown = true;
    let restored = false;
    const onRestored = () => {
      restored = true;
      setNeeded(false);
    };
    window.addEventListener(keyRestoredEvent, onRestored);
    api.security
      .status()
      .then((status) => shown && !restored && setNeeded(status.key_recovery_needed === true))
      .catch(() => undefined);
    return () => {
      shown = false;
      window.removeEventListener(keyRestoredEvent, onRestored);
    };
  }, []);
  return needed;
}

/** Runs the check; answers the report only when it has something to show. */
async function checkRestorability(): Promise<RestorabilityReport | null> {
  let report: RestorabilityReport;
  try {
    report = await api.anonymization.restorabilityCheck();
  } catch (error) {
    if (error instanceof ApiError && error.code === "KEY_RECOVERY_REQUIRED") toast.error(i18n.t("settings.recoveryBanner"));
    else toastFailure("restorability.checkFailed", error);
    return null;
  }
  if (report.checked === 0) {
    toast.info(i18n.t("restorability.noDocuments"));
    return null;
  }
  if (report.findings.length === 0 && report.mapping_findings.length === 0) {
    toast.success(i18n.t("restorability.allOk", { count: report.checked }));
    return null;
  }
  return report;
}

export function DataSecuritySection() {
  const { t } = useTranslation();
  const [busy, run] = useBusy();
  const recoveryNeeded = useRecoveryNeeded();
  const [keyText, setKeyText] = useState("");
  const [report, setReport] = useState<RestorabilityReport | null>(null);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [guideOpen, setGuideOpen] = useState(false);

  const restore = () =>
    run(async () => {
      const outcome = await restoreEncryptionKey(keyText);
      if (!outcome) return;
      if (outcome.ok) setKeyText("");
      else toast.error(t(sectionRestoreErrorKey(outcome.failure)));
    });

  const verify = () => run(async () => setReport(await checkRestorability()));

  return (
    <SettingsSection icon={Lock} title={t("settings.dataSecurity")} hint={t("settings.dataSecurityHint")}>
      {recoveryNeeded && (
        <div className="flex flex-col gap-2 rounded-md border border-amber-300 bg-amber-50 p-3 text-sm text-amber-900 dark:border-amber-800 dark:bg-amber-950/50 dark:text-amber-100">
          <p className="flex items-start gap-2">
            <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
            {t("settings.recoveryBanner")}
          </p>
          <Button size="sm" variant="outline" className="self-start" disabled={busy} onClick={() => setGuideOpen(true)}>
            {t("settings.recoveryGuided")}
          </Button>
        </div>
      )}

      <div className="[&>*+*]:mt-1">
        <Button variant="outline" disabled={busy} onClick={() => void run(backupEncryptionKey)}>
          <Download className="h-4 w-4" aria-hidden />
          {t("settings.backupKey")}
        </Button>
        <p className="text-xs text-muted-foreground">{t("settings.backupKeyHint")}</p>
      </div>

      <div className="[&>*+*]:mt-1.5">
        <label htmlFor="restore-key" className="text-sm font-medium">
          {t("settings.restoreKey")}
        </label>
        <div className="flex gap-2">
          <KeyField
            id="restore-key"
            value={keyText}
            placeholder={t("settings.restoreKeyPlaceholder")}
            onChange={(event) => setKeyText(event.target.value)}
          />
          <Button variant="outline" className="h-9" disabled={busy || keyText.trim() === ""} onClick={() => void restore()}>
            <Upload className="h-4 w-4" aria-hidden />
            {t("settings.restore")}
          </Button>
        </div>
      </div>

      <hr className="border-border" />
      <div className="[&>*+*]:mt-1">
        <Button variant="outline" disabled={busy} onClick={() => void verify()}>
          {busy ? <Spinner label={t("common.processing")} /> : <ShieldCheck className="h-4 w-4" aria-hidden />}
          {t("restorability.run")}
        </Button>
        <p className="text-xs text-muted-foreground">{t("restorability.hint")}</p>
      </div>

      <hr className="border-border" />
      <div className="[&>*+*]:mt-1">
        <Button variant="destructive" disabled={busy} onClick={() => setDeleteOpen(true)}>
          <Trash2 className="h-4 w-4" aria-hidden />
          {t("settings.deleteAllData")}
        </Button>
        <p className="text-xs text-muted-foreground">{t("settings.deleteAllDataHint")}</p>
      </div>

      <RestorabilityReportDialog report={report} onClose={() => setReport(null)} />
      <DeleteAllDataDialog open={deleteOpen} onOpenChange={setDeleteOpen} />
      <MoveMachineWizard open={guideOpen} onOpenChange={setGuideOpen} initialPath="new" />
    </SettingsSection>
  );
}
