// Placeholder until marking a selection as PII lands.
import type { PiiType } from "@/lib/api/types";
import type { PendingSelection } from "@/stores/detection";

export interface ManualMarkPopoverProps {
  selection: PendingSelection | null;
  customLabels: string[];
  onMark: (start: number, end: number, text: string, type: PiiType, customLabel?: string) => void;
  onDismiss: () => void;
}

export function ManualMarkPopover(_props: ManualMarkPopoverProps) {
  return null;
}
