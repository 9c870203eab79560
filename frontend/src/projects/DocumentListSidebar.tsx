// Placeholder until the document list lands: the names only.
import { useProjectStore } from "@/stores/project";

export function DocumentListSidebar() {
  const documents = useProjectStore((s) => s.projectDocuments);
  return (
    <ul className="space-y-1 p-2 text-sm">
      {documents.map((document) => (
        <li key={document.id} className="truncate px-2 py-1 text-muted-foreground">
          {document.filename ?? document.id}
        </li>
      ))}
    </ul>
  );
}

export default DocumentListSidebar;
