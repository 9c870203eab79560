import { ArrowLeft, Plus, ShieldCheck, X } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Banner } from "@/components/ui/banner";
import { Button } from "@/components/ui/button";
import type { AnonymizationStats } from "@/lib/api/types";
import { useUIStore } from "@/stores/ui";
import { ExportButtons } from "./ExportButtons";
import { PlaceholderText } from "./PlaceholderText";

export interface AnonymizedResultProps {
  anonymizedText: string;
  documentId: string;
  filename: string | null;
  mimeType: string | null;
  stats: AnonymizationStats | null;
  onBackToReview: () => void;
  onClear: () => void;
}

export function AnonymizedResult({
  anonymizedText,
  documentId,
  filename,
  mimeType,
  stats,
  onBackToReview,
  onClear,
}: AnonymizedResultProps) {
  const { t } = useTranslation();
  return (
    <div className="flex min-h-0 min-w-0 flex-1 flex-col">
      <div className="flex flex-col gap-3 border-b px-4 py-3">
        <div className="flex flex-wrap items-center justify-between gap-2">
          <h2 className="flex items-center gap-2 text-sm font-semibold">
            <ShieldCheck className="h-4 w-4 text-emerald-600" aria-hidden />
            {t("anonymize.anonymized")}
            {stats && (
              <span className="font-normal text-muted-foreground">
                {" · "}
                {t("anonymize.replacements", { count: stats.total_replacements })}
                {" · "}
                {t("anonymize.entities", { count: stats.unique_entities })}
              </span>
            )}
          </h2>
          <ExportButtons anonymizedText={anonymizedText} documentId={documentId} filename={filename} mimeType={mimeType} />
        </div>
        <Banner variant="success">{t("anonymize.successBanner")}</Banner>
        <BridgeHint />
        <div className="flex gap-2">
          <Button variant="outline" size="sm" onClick={onBackToReview}>
            <ArrowLeft className="h-3.5 w-3.5" aria-hidden />
            {t("anonymize.editDetections")}
          </Button>
          <Button variant="ghost" size="sm" onClick={onClear}>
            <Plus className="h-3.5 w-3.5" aria-hidden />
            {t("common.new")}
          </Button>
        </div>
      </div>
      <PlaceholderText text={anonymizedText} className="flex-1" />
    </div>
  );
}

/** After a copy: the way to the De-Anonymize tab, until that tab was opened or the hint closed. */
function BridgeHint() {
  const { t } = useTranslation();
  const hasCopied = useUIStore((s) => s.hasCopiedForLLM);
  const seen = useUIStore((s) => s.roundTripBridgeSeen);
  const setActiveTab = useUIStore((s) => s.setActiveTab);
  const [dismissed, setDismissed] = useState(false);
  if (!hasCopied || seen || dismissed) return null;
  return (
    <Banner
      variant="info"
      actions={
        <>
          <Button size="sm" onClick={() => setActiveTab("deanonymize")}>
            {t("anonymize.bridgeGo")}
          </Button>
          <Button variant="ghost" size="icon" aria-label={t("common.close")} onClick={() => setDismissed(true)}>
            <X className="h-4 w-4" aria-hidden />
          </Button>
        </>
      }
    >
      {t("anonymize.bridgeHint")}
    </Banner>
  );
}
