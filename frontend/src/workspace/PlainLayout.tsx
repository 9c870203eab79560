// The loaded document before any run: its text as it is, ready to be detected.
import { useCallback, useState, type ReactNode } from "react";
import { DetectionWarningsBanner } from "@/detection/DetectionWarningsBanner";
import { StageBanner } from "@/detection/StageBanner";
import type { FindState } from "@/review/useFind";
import { useSearchHighlight } from "@/review/useSearchHighlight";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import type { DocumentActions } from "./DocumentViewer";
import { DocumentWarningsBanner } from "./DocumentWarningsBanner";
import { PlainHeaderBar } from "./DocumentHeaderBar";

interface PlainLayoutProps {
  text: string;
  find: FindState;
  findBar: ReactNode;
  actions: DocumentActions;
}

export function PlainLayout({ text, find, findBar, actions }: PlainLayoutProps) {
  const documentId = useDocumentStore((s) => s.id);
  const filename = useDocumentStore((s) => s.filename);
  const charCount = useDocumentStore((s) => s.charCount);
  const pageCount = useDocumentStore((s) => s.pageCount);
  const starting = useDetectionStore((s) => s.isDetecting);
  const [textElement, setTextElement] = useState<HTMLDivElement | null>(null);
  const locate = useCallback(() => (textElement ? { element: textElement, start: 0 } : null), [textElement]);
  useSearchHighlight({
    container: textElement,
    matches: find.matches,
    currentIndex: find.currentIndex,
    locate,
    enabled: find.active,
    name: "quelda-search-idle",
  });

  return (
    <div className="relative flex min-h-0 flex-1 flex-col">
      {findBar}
      <PlainHeaderBar
        filename={filename}
        charCount={charCount}
        pageCount={pageCount}
        starting={starting}
        canDetect={documentId !== null}
        onDetect={actions.detect}
        onCopy={actions.copy}
        onNew={actions.startNew}
      />
      {starting && <StageBanner />}
      <DetectionWarningsBanner />
      <DocumentWarningsBanner />
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div ref={setTextElement} className="mx-auto max-w-[48rem] whitespace-pre-wrap break-words p-6 font-mono text-sm">
          {text}
        </div>
      </div>
    </div>
  );
}
