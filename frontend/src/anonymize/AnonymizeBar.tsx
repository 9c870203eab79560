import { Loader2, ShieldCheck } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import type { Detection } from "@/lib/api/types";
import { useLongWait } from "@/lib/useLongWait";
import { useAnonymizationStore } from "@/stores/anonymization";
import { readyCountsOf } from "./inclusion";

export interface AnonymizeBarProps {
  detections: Detection[];
  enabledTypes: string[];
  confidenceThreshold: number;
  disabledLabels: string[];
  isAnonymizing: boolean;
  onAnonymize: () => void;
}

export function AnonymizeBar({
  detections,
  enabledTypes,
  confidenceThreshold,
  disabledLabels,
  isAnonymizing,
  onAnonymize,
}: AnonymizeBarProps) {
  const { t } = useTranslation();
  const { confirmed, pending, rejected } = readyCountsOf(detections, enabledTypes, confidenceThreshold, disabledLabels);
  const longWait = useLongWait(isAnonymizing);

  if (isAnonymizing) {
    return (
      <div className="flex flex-col gap-2 border-b bg-emerald-50/50 px-4 py-3 dark:bg-emerald-950/20" role="status">
        <div className="flex min-h-8 items-center gap-2 text-sm text-emerald-800 dark:text-emerald-200">
          <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
          <span className="flex-1">{t("anonymize.progressWorking")}</span>
          {longWait && (
            <Button variant="outline" size="sm" onClick={() => useAnonymizationStore.getState().cancelAnonymizing()}>
              {t("common.cancel")}
            </Button>
          )}
        </div>
        <div className="h-1 w-full overflow-hidden rounded-full">
          <div className="shimmer-bar-emerald h-full w-full" />
        </div>
      </div>
    );
  }

  const ready = confirmed + pending;
  return (
    <div className="flex items-center justify-between gap-4 border-b px-4 py-2">
      <p className="text-sm text-muted-foreground">
        <span className="font-medium text-foreground">{t("anonymize.readyCount", { count: ready })}</span>
        {confirmed > 0 && <> {t("anonymize.readyDetail", { confirmed, pending })}</>}
        {rejected > 0 && <> · {t("anonymize.rejectedCount", { count: rejected })}</>}
      </p>
      <Button size="sm" onClick={onAnonymize} disabled={ready === 0}>
        <ShieldCheck className="h-4 w-4" aria-hidden />
        {t("anonymize.anonymize")}
      </Button>
    </div>
  );
}
