import { AlertTriangle, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import i18n from "@/i18n";
import { useDetectionStore, type RunWarning } from "@/stores/detection";

export function warningText({ reason, message }: RunWarning): string {
  const key = `detection.warnings.${reason}`;
  if (i18n.exists(key)) return i18n.t(key);
  // The backend writes its own sentence in English: a reason the tables do not know yet is shown
  // in it only to a person who reads English, everyone else gets the general notice.
  return message && i18n.resolvedLanguage === "en" ? message : i18n.t("detection.reducedAccuracy");
}

export function DetectionWarningsBanner() {
  const { t } = useTranslation();
  const warnings = useDetectionStore((s) => s.warnings);
  const dismiss = useDetectionStore((s) => s.dismissWarnings);
  if (warnings.length === 0) return null;
  return (
    <div role="alert" className="flex items-start gap-2 border-b border-amber-300 bg-amber-50 px-4 py-2 text-sm text-amber-900 dark:border-amber-700 dark:bg-amber-950 dark:text-amber-100">
      <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
      <div className="flex-1 [&>*+*]:mt-1">
        {warnings.map((warning) => (
          <p key={warning.reason}>{warningText(warning)}</p>
        ))}
      </div>
      <button
        type="button"
        title={t("common.close")}
        aria-label={t("common.close")}
        onClick={dismiss}
        className="rounded p-0.5 hover:bg-amber-100 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring dark:hover:bg-amber-900"
      >
        <X className="h-4 w-4" aria-hidden />
      </button>
    </div>
  );
}
