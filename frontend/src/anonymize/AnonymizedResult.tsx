// Placeholder until the result view lands: the text and the way back.
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import type { AnonymizationStats } from "@/lib/api/types";

export interface AnonymizedResultProps {
  anonymizedText: string;
  documentId: string;
  filename: string | null;
  mimeType: string | null;
  stats: AnonymizationStats | null;
  onBackToReview: () => void;
  onClear: () => void;
}

export function AnonymizedResult({ anonymizedText, onBackToReview, onClear }: AnonymizedResultProps) {
  const { t } = useTranslation();
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex justify-end gap-2 border-b px-4 py-2">
        <Button variant="outline" size="sm" onClick={onBackToReview}>
          {t("common.back")}
        </Button>
        <Button variant="outline" size="sm" onClick={onClear}>
          {t("common.new")}
        </Button>
      </div>
      <pre className="flex-1 overflow-auto whitespace-pre-wrap break-words p-6 font-mono text-sm">{anonymizedText}</pre>
    </div>
  );
}
