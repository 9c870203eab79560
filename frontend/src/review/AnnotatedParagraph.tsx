import { memo, type ReactNode } from "react";
import { applyPreviewPseudonyms } from "@/anonymize/previewPseudonyms";
import type { Detection } from "@/lib/api/types";
import { DetectionPopover } from "./DetectionPopover";
import { HighlightMark } from "./HighlightMark";
import { useOpenCardIn, type OpenCards } from "./openCard";
import { segmentParagraph, type Paragraph, type Segment } from "./paragraphs";
import { PARAGRAPH_ATTRIBUTE } from "./selection";

export interface ParagraphHandlers {
  onDetectionClick: (detection: Detection, element: HTMLElement) => void;
  /** The text's one open card. */
  cards: OpenCards;
  onConfirm: (detection: Detection) => void;
  onReject: (detection: Detection) => void;
  onReclassify: (detection: Detection, type: string, label?: string) => void;
}

export interface AnnotatedParagraphProps {
  paragraph: Paragraph;
  detections: readonly Detection[];
  /** Only set when the selected detection lies in this paragraph, so others keep their memo. */
  selectedDetectionId: string | null;
  /** In the preview: the placeholder of each detection that would be anonymised. */
  pseudonyms: ReadonlyMap<string, string> | null;
  customLabels: readonly string[];
  handlers: ParagraphHandlers;
  register: (element: HTMLElement | null) => void | (() => void);
}

export const AnnotatedParagraph = memo(function AnnotatedParagraph({
  paragraph,
  detections,
  selectedDetectionId,
  pseudonyms,
  customLabels,
  handlers,
  register,
}: AnnotatedParagraphProps) {
  const open = useOpenCardIn(handlers.cards, paragraph.index);
  let content: ReactNode;
  if (paragraph.text === "") content = "\u00a0";
  else if (detections.length === 0) content = paragraph.text;
  else {
    const segments = segmentParagraph(paragraph.text, paragraph.start, detections);
    content = (pseudonyms ? applyPreviewPseudonyms(segments, pseudonyms) : segments).map(renderSegment);
  }

  function renderSegment(segment: Segment) {
    if (segment.kind === "text") return <span key={segment.start}>{segment.text}</span>;
    const { detection } = segment;
    const isOpen = open?.id === detection.id;
    return (
      <DetectionPopover
        key={segment.start}
        detection={detection}
        isOpen={isOpen}
        anchor={{ current: open?.anchor ?? null }}
        onOpenChange={(opened) => {
          if (!opened) handlers.cards.close(detection.id);
        }}
        onConfirm={() => handlers.onConfirm(detection)}
        onReject={() => handlers.onReject(detection)}
        onReclassify={(type, label) => handlers.onReclassify(detection, type, label)}
        customLabels={customLabels}
      >
        <HighlightMark
          detection={detection}
          isSelected={selectedDetectionId === detection.id}
          onClick={(clicked, element) => {
            handlers.cards.open({ id: clicked.id, paragraph: paragraph.index, anchor: element });
            handlers.onDetectionClick(clicked, element);
          }}
        >
          {segment.text}
        </HighlightMark>
      </DetectionPopover>
    );
  }

  return (
    <div ref={register} {...{ [PARAGRAPH_ATTRIBUTE]: paragraph.index }} className="min-h-[1.5lh]">
      {content}
    </div>
  );
});
