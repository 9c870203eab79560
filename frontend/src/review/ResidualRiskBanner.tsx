import { Info, X } from "lucide-react";
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import { riskKeyOf, useResidualRiskStore } from "./residualRisk";

export function ResidualRiskBanner() {
  const { t } = useTranslation();
  const documentId = useDocumentStore((state) => state.id);
  const detections = useDetectionStore((state) => state.detections);
  const { advisory, dismissed, load, dismiss } = useResidualRiskStore();
  const signature = riskKeyOf(detections);
  const isDismissed = documentId !== null && dismissed.has(documentId);

  useEffect(() => {
    if (documentId && !isDismissed) void load(documentId);
  }, [documentId, signature, isDismissed, load]);

  const ownAdvisory = useResidualRiskStore((state) => state.documentId === documentId);
  if (!documentId || !advisory?.flagged || isDismissed || !ownAdvisory) return null;
  return (
    <div role="note" className="flex items-start gap-2 border-b border-blue-200 bg-blue-50 px-3 py-2 text-xs text-blue-900 dark:border-blue-900 dark:bg-blue-950/40 dark:text-blue-100">
      <Info className="mt-0.5 h-3.5 w-3.5 shrink-0" aria-hidden />
      <p className="flex-1">
        <strong className="font-semibold">{t("review.residualRisk.title")}</strong> {t("review.residualRisk.body")}
      </p>
      <button type="button" title={t("common.close")} aria-label={t("common.close")} className="rounded-sm p-0.5 hover:bg-blue-100 dark:hover:bg-blue-900" onClick={() => dismiss(documentId)}>
        <X className="h-3.5 w-3.5" aria-hidden />
      </button>
    </div>
  );
}
