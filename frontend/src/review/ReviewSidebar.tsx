// Placeholder until the review sidebar lands.
import { useTranslation } from "react-i18next";
import type { Detection } from "@/lib/api/types";

export interface ReviewSidebarProps {
  detections: Detection[];
  activeDetectionId: string | null;
  confidenceThreshold: number;
  enabledTypes: string[];
  disabledLabels: string[];
  isDetectionComplete: boolean;
  onScrollTo: (detection: Detection) => void;
  onConfirm: (detection: Detection) => void;
  onReject: (detection: Detection) => void;
  onConfirmCluster: (occurrences: Detection[]) => void;
  onRejectCluster: (occurrences: Detection[]) => void;
  onPromote: (detection: Detection) => void;
}

export function ReviewSidebar({ detections }: ReviewSidebarProps) {
  const { t } = useTranslation();
  return (
    <div className="p-4">
      <h3 className="text-sm font-semibold">{t("review.detections")}</h3>
      <p className="text-xs text-muted-foreground">{t("detection.detections", { count: detections.length })}</p>
    </div>
  );
}
