// The current project's documents at the left of the Anonymize tab: open one again, purge its
// original text or delete it.
import { Eraser, FileText, File as FileIcon, Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { clearLoadedDocument, loadDocument } from "@/actions/document";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { SimpleTooltip, TooltipProvider } from "@/components/ui/tooltip";
import { confirmLeaveRunningDetection } from "@/detection/run";
import i18n from "@/i18n";
import { cn } from "@/lib/cn";
import type { DocumentListItem } from "@/lib/api/types";
import { useDocumentStore } from "@/stores/document";
import { useProjectStore } from "@/stores/project";
import { DeleteDocumentDialog, PurgeDocumentDialog, type DocumentTarget } from "./DocumentDialogs";
import { relativeTime } from "./relativeTime";

const PASTED_NAME = "pasted-text.txt";

const STATUS_DOTS: Record<string, string> = {
  uploaded: "bg-gray-400",
  detected: "bg-yellow-500",
  anonymized: "bg-green-500",
  purged: "bg-gray-300 dark:bg-gray-600",
};

function displayName(item: DocumentListItem): string {
  return !item.filename || item.filename === PASTED_NAME ? i18n.t("documents.pastedText") : item.filename;
}

function DocumentIcon({ mimeType }: { mimeType: string | null }) {
  if (mimeType === "application/pdf") return <FileIcon className="h-4 w-4 shrink-0 text-red-500" aria-hidden />;
  if (mimeType?.includes("wordprocessingml")) return <FileIcon className="h-4 w-4 shrink-0 text-blue-500" aria-hidden />;
  return <FileText className="h-4 w-4 shrink-0 text-muted-foreground" aria-hidden />;
}

function leave(documentId?: string): Promise<boolean> {
  return confirmLeaveRunningDetection(i18n.t("detection.leaveRunningConfirm"), documentId);
}

async function openDocument(id: string): Promise<void> {
  if (await leave(id)) await loadDocument(id);
}

function DocumentRow({
  item,
  open,
  onPurge,
  onDelete,
}: {
  item: DocumentListItem;
  open: boolean;
  onPurge: () => void;
  onDelete: () => void;
}) {
  const { t } = useTranslation();
  const purged = item.status === "purged";
  const name = displayName(item);
  return (
    <li className={cn("group flex items-center gap-1 rounded-md pr-1", open && "bg-accent", purged && "opacity-60")}>
      <SimpleTooltip content={name}>
        <button
          type="button"
          disabled={purged}
          onClick={() => void openDocument(item.id)}
          className="flex min-w-0 flex-1 items-center gap-2 rounded-md px-2 py-1.5 text-left hover:bg-accent/60 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:pointer-events-none"
        >
          <DocumentIcon mimeType={item.mime_type} />
          <span className="flex min-w-0 flex-col">
            <span className="truncate text-sm">{name}</span>
            <span className="flex items-center gap-1.5 text-xs text-muted-foreground">
              <span className={cn("h-1.5 w-1.5 shrink-0 rounded-full", STATUS_DOTS[item.status] ?? "bg-gray-400")} aria-hidden />
              {purged ? t("documents.statusPurged") : relativeTime(item.created_at, i18n.language)}
            </span>
          </span>
        </button>
      </SimpleTooltip>
      {!purged && (
        <SimpleTooltip content={t("documents.purgeButton")}>
          <Button variant="ghost" size="icon" className="h-7 w-7 shrink-0" aria-label={t("documents.purgeButton")} onClick={onPurge}>
            <Eraser className="h-3.5 w-3.5" aria-hidden />
          </Button>
        </SimpleTooltip>
      )}
      <SimpleTooltip content={t("common.delete")}>
        <Button variant="ghost" size="icon" className="h-7 w-7 shrink-0" aria-label={t("common.delete")} onClick={onDelete}>
          <Trash2 className="h-3.5 w-3.5" aria-hidden />
        </Button>
      </SimpleTooltip>
    </li>
  );
}

export function DocumentListSidebar() {
  const { t } = useTranslation();
  const documents = useProjectStore((s) => s.projectDocuments);
  const loading = useProjectStore((s) => s.isLoadingDocuments);
  const openId = useDocumentStore((s) => s.id);
  const [purging, setPurging] = useState<DocumentTarget | null>(null);
  const [deleting, setDeleting] = useState<DocumentTarget | null>(null);
  const target = (item: DocumentListItem): DocumentTarget => ({ id: item.id, name: displayName(item), status: item.status });

  return (
    <TooltipProvider>
      <nav aria-label={t("documents.title")} className="flex h-full flex-col">
        <div className="flex items-center justify-between border-b px-3 py-2">
          <h2 className="text-sm font-semibold">{t("documents.title")}</h2>
          <SimpleTooltip content={t("documents.newDocument")}>
            <Button
              variant="ghost"
              size="icon"
              className="h-7 w-7"
              aria-label={t("documents.newDocument")}
              onClick={() => void leave().then((yes) => yes && clearLoadedDocument())}
            >
              <Plus className="h-4 w-4" aria-hidden />
            </Button>
          </SimpleTooltip>
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto p-2">
          {loading ? (
            <div className="flex justify-center p-4">
              <Spinner label={t("common.loading")} />
            </div>
          ) : documents.length === 0 ? (
            <p className="p-2 text-xs text-muted-foreground">{t("documents.recentDescription")}</p>
          ) : (
            <ul className="flex flex-col gap-0.5">
              {documents.map((item) => (
                <DocumentRow
                  key={item.id}
                  item={item}
                  open={item.id === openId}
                  onPurge={() => setPurging(target(item))}
                  onDelete={() => setDeleting(target(item))}
                />
              ))}
            </ul>
          )}
        </div>
      </nav>
      <PurgeDocumentDialog target={purging} onClose={() => setPurging(null)} />
      <DeleteDocumentDialog target={deleting} onClose={() => setDeleting(null)} />
    </TooltipProvider>
  );
}

export default DocumentListSidebar;
