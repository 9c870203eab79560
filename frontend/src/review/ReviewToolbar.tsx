// Placeholder until the review toolbar lands.
import type { Detection } from "@/lib/api/types";
import type { ViewMode } from "@/stores/detection";

export interface ReviewToolbarProps {
  detections: Detection[];
  confidenceThreshold: number;
  enabledTypes: string[];
  customLabels: string[];
  disabledLabels: string[];
  viewMode: ViewMode;
  isDetecting: boolean;
  stage: string;
  durationMs: number | null;
  isBulkLoading: boolean;
  onSetThreshold: (value: number) => void;
  onTogglePiiType: (type: string) => void;
  onToggleAllTypes: (on: boolean) => void;
  onToggleLabel: (label: string) => void;
  onToggleViewMode: () => void;
  onConfirmAll: () => void;
  onConfirmHighConfidence: () => void;
  onConfirmAboveThreshold: () => void;
  onResetAll: () => void;
}

export function ReviewToolbar(_props: ReviewToolbarProps) {
  return <div className="border-b" />;
}
