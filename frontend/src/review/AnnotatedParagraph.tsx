import { memo, type ReactNode, type RefObject } from "react";
import { applyPreviewPseudonyms } from "@/anonymize/previewPseudonyms";
import type { Detection } from "@/lib/api/types";
import { DetectionPopover } from "./DetectionPopover";
import { HighlightMark } from "./HighlightMark";
import { segmentParagraph, type Paragraph, type Segment } from "./paragraphs";
import { PARAGRAPH_ATTRIBUTE } from "./selection";

export interface ParagraphHandlers {
  onDetectionClick: (detection: Detection, element: HTMLElement) => void;
  /** Opens the card of a mark over `element`, closing any other. */
  onOpenCard: (detection: Detection, element: HTMLElement) => void;
  /** Closes the card of a mark, when it is the open one. */
  onCloseCard: (detection: Detection) => void;
  onConfirm: (detection: Detection) => void;
  onReject: (detection: Detection) => void;
  onReclassify: (detection: Detection, type: string, label?: string) => void;
}

export interface AnnotatedParagraphProps {
  paragraph: Paragraph;
  detections: readonly Detection[];
  /** Only set when the selected detection lies in this paragraph, so others keep their memo. */
  selectedDetectionId: string | null;
  /** The detection whose card is open, only where its mark was clicked in this paragraph. */
  openDetectionId: string | null;
  /** The mark the open card stands over. */
  openAnchor: RefObject<HTMLElement | null>;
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
  openDetectionId,
  openAnchor,
  pseudonyms,
  customLabels,
  handlers,
  register,
}: AnnotatedParagraphProps) {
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
    const isOpen = openDetectionId === detection.id;
    return (
      <DetectionPopover
        key={segment.start}
        detection={detection}
        isOpen={isOpen}
        anchor={openAnchor}
        onOpenChange={(open) => {
          if (!open) handlers.onCloseCard(detection);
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
            handlers.onOpenCard(clicked, element);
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
