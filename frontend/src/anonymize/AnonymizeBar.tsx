// Placeholder until the anonymize bar lands: only its button.
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import type { Detection } from "@/lib/api/types";

export interface AnonymizeBarProps {
  detections: Detection[];
  enabledTypes: string[];
  confidenceThreshold: number;
  disabledLabels: string[];
  isAnonymizing: boolean;
  onAnonymize: () => void;
}

export function AnonymizeBar({ isAnonymizing, onAnonymize }: AnonymizeBarProps) {
  const { t } = useTranslation();
  return (
    <div className="flex justify-end border-b px-4 py-2">
      <Button onClick={onAnonymize} disabled={isAnonymizing}>
        {t("anonymize.anonymize")}
      </Button>
    </div>
  );
}
