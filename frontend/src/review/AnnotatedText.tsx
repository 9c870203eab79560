// Placeholder until the highlighted review text lands: the paragraphs only, without marks.
import type { Detection, PiiType } from "@/lib/api/types";
import type { ViewMode } from "@/stores/detection";

export interface SearchMatch {
  start: number;
  end: number;
}

export interface AnnotatedTextProps {
  text: string;
  detections: Detection[];
  viewMode: ViewMode;
  enabledTypes: string[];
  confidenceThreshold: number;
  disabledLabels?: string[];
  selectedDetectionId: string | null;
  customLabels: string[];
  onDetectionClick: (detection: Detection, element: HTMLElement) => void;
  onTextSelection: (start: number, end: number, text: string, anchorX: number, anchorY: number) => void;
  onConfirm: (detection: Detection) => void;
  onReject: (detection: Detection) => void;
  onReclassify: (detection: Detection, type: PiiType, customLabel?: string) => void;
  searchMatches?: SearchMatch[];
  searchCurrentIndex?: number;
  searchEnabled?: boolean;
}

export function AnnotatedText({ text }: AnnotatedTextProps) {
  return (
    <div className="mx-auto max-w-3xl whitespace-pre-wrap break-words p-6 font-mono text-sm">
      {text.split("\n").map((paragraph, index) => (
        <p key={index} data-paragraph-index={index} className="min-h-[1em]">
          {paragraph}
        </p>
      ))}
    </div>
  );
}
