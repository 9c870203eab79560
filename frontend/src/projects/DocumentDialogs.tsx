// Deleting a document or purging its original text: each asks first, reports the outcome and
// closes either way.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { purgeDocument, removeDocument } from "@/actions/project";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogFooter } from "@/components/ui/dialog";
import { Spinner } from "@/components/ui/spinner";
import type { DocumentStatus } from "@/lib/api/types";

export interface DocumentTarget {
  id: string;
  name: string;
  status: DocumentStatus;
}

/**
 * The delete question: deleting an anonymized document also deletes the mapping entries only it
 * used, so the question says so, and names purging as the way that keeps them.
 */
export function deleteDocumentQuestion(status: DocumentStatus): string {
  if (status === "anonymized") return "documents.deleteConfirmAnonymized";
  if (status === "purged") return "documents.deleteConfirmPurged";
  return "documents.deleteConfirm";
}

interface ConfirmTexts {
  title: string;
  description: string;
  confirm: string;
  done: string;
  failed: string;
}

function ConfirmDocumentDialog({
  target,
  texts,
  run,
  onClose,
}: {
  target: DocumentTarget | null;
  texts: ConfirmTexts;
  run: (id: string) => Promise<void>;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [running, setRunning] = useState(false);
  const confirm = async (id: string) => {
    setRunning(true);
    try {
      await run(id);
      toast.success(texts.done);
    } catch {
      toast.error(texts.failed);
    } finally {
      setRunning(false);
      onClose();
    }
  };
  return (
    <Dialog open={target !== null} onOpenChange={(open) => !open && !running && onClose()}>
      {target && (
        <DialogContent title={texts.title} description={texts.description}>
          <DialogFooter>
            <Button variant="outline" onClick={onClose} disabled={running}>
              {t("common.cancel")}
            </Button>
            <Button variant="destructive" onClick={() => void confirm(target.id)} disabled={running}>
              {running && <Spinner label={texts.confirm} />}
              {texts.confirm}
            </Button>
          </DialogFooter>
        </DialogContent>
      )}
    </Dialog>
  );
}

export function DeleteDocumentDialog({ target, onClose }: { target: DocumentTarget | null; onClose: () => void }) {
  const { t } = useTranslation();
  const texts: ConfirmTexts = {
    title: t("documents.deleteTitle"),
    description: t(deleteDocumentQuestion(target?.status ?? "uploaded"), { name: target?.name ?? "", purge: t("documents.purgeButton") }),
    confirm: t("common.delete"),
    done: t("toast.documentDeleted"),
    failed: t("toast.documentDeleteFailed"),
  };
  return <ConfirmDocumentDialog target={target} texts={texts} run={removeDocument} onClose={onClose} />;
}

export function PurgeDocumentDialog({ target, onClose }: { target: DocumentTarget | null; onClose: () => void }) {
  const { t } = useTranslation();
  const texts: ConfirmTexts = {
    title: t("documents.purgeTitle"),
    description: t("documents.purgeConfirm", { name: target?.name ?? "" }),
    confirm: t("documents.purge"),
    done: t("toast.documentPurged"),
    failed: t("toast.documentPurgeFailed"),
  };
  return <ConfirmDocumentDialog target={target} texts={texts} run={purgeDocument} onClose={onClose} />;
}
