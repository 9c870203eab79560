import { Loader2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useDetectionStore } from "@/stores/detection";

export function StageBanner() {
  const { t, i18n } = useTranslation();
  const stage = useDetectionStore((s) => s.stage);
  const message = useDetectionStore((s) => s.stageMessage);
  const nameKey = `detection.stageName.${stage}`;
  return (
    <div role="status" className="flex items-center gap-2 border-b bg-muted/40 px-4 py-2 text-sm">
      <Loader2 className="h-4 w-4 shrink-0 animate-spin text-primary" aria-hidden />
      {i18n.exists(nameKey) && (
        <>
          <span className="font-semibold">{t(nameKey)}</span>
          <span aria-hidden>—</span>
        </>
      )}
      <span>{message || t("detection.stages.starting")}</span>
    </div>
  );
}
