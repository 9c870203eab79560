// The Anonymize tab's body: the project's document list beside the document area.
import { lazy, Suspense, useEffect } from "react";
import { useDocumentStore } from "@/stores/document";
import { useProjectStore } from "@/stores/project";
import { useUIStore } from "@/stores/ui";
import { DocumentArea } from "./DocumentArea";

const DocumentListSidebar = lazy(() => import("@/projects/DocumentListSidebar"));

export function AnonymizeTab() {
  const status = useDocumentStore((s) => s.status);
  const documentId = useDocumentStore((s) => s.id);
  const projectId = useProjectStore((s) => s.currentProject?.id);
  const hasDocuments = useProjectStore((s) => s.projectDocuments.length > 0);
  const hasCopied = useUIStore((s) => s.hasCopiedForLLM);

  // Back at the intake panel the list is taken afresh: the last load may have added a document.
  useEffect(() => {
    if (status === "empty" && projectId) void useProjectStore.getState().loadProjectDocuments(projectId);
  }, [status, documentId, projectId]);

  return (
    <div className="flex h-full min-h-0">
      {hasDocuments && (
        <aside className="w-64 shrink-0 overflow-y-auto border-r">
          <Suspense fallback={null}>
            <DocumentListSidebar />
          </Suspense>
        </aside>
      )}
      <DocumentArea hasCopied={hasCopied} />
    </div>
  );
}
