import { AlertTriangle, Download, ShieldCheck } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogFooter } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Spinner } from "@/components/ui/spinner";
import { api, ApiError } from "@/lib/api/client";
import { confirmDialog } from "@/lib/shell";
import { afterMappingDestroyed, downloadDestructionCertificate, isProjectGone, projectGone } from "./compliance";
import { toastFailure } from "./failure";
import { useBusy } from "./useBusy";
import { projectDisplayName } from "@/projects/projectNames";

export interface DestroyMappingDialogProps {
  project: { id: string; name: string };
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

interface Destroyed {
  entries: number;
  documents: number;
}

export function DestroyMappingDialog({ project, open, onOpenChange }: DestroyMappingDialogProps) {
  const [busy, run] = useBusy();
  return (
    // Nothing closes it while the destruction runs.
    <Dialog open={open} onOpenChange={(next) => (busy ? undefined : onOpenChange(next))}>
      {open && <DestroyMappingBody project={project} busy={busy} run={run} close={() => onOpenChange(false)} />}
    </Dialog>
  );
}

function useEntryCount(projectId: string, asking: boolean, close: () => void): number | null {
  const { t } = useTranslation();
  const [count, setCount] = useState<number | null>(null);
  useEffect(() => {
    if (!asking) return;
    let open = true;
    api.projects
      .getMapping(projectId)
      .then((mapping) => open && setCount(mapping.entry_count))
      .catch((error) => {
        if (!open) return;
        if (isProjectGone(error)) {
          close();
          void projectGone(projectId, error);
        } else if (error instanceof ApiError && error.code === "MAPPING_NOT_FOUND") {
          toast.info(t("destroyMapping.alreadyGone"));
          close();
        }
      });
    return () => {
      open = false;
    };
    // Asked once per opening; `close` and `t` change identity on every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [projectId, asking]);
  return count;
}

/**
 * Whether the log records an export of the project's mapping: copies made that way are outside
 * what a destruction reaches, and the person hears so before confirming and in the result. Unknown
 * (false) while the log has not answered or could not; asked once per opening.
 */
function useMappingExported(projectId: string): boolean {
  const [exported, setExported] = useState(false);
  useEffect(() => {
    let open = true;
    api.processingLog
      .list({ projectId, operation: "mapping_exported" }, 1)
      .then((page) => open && setExported(page.total > 0))
      .catch((error) => console.error("[destroyMapping] reading the exports from the log failed:", error));
    return () => {
      open = false;
    };
  }, [projectId]);
  return exported;
}

function DestroyMappingBody({
  project,
  busy,
  run,
  close,
}: {
  project: { id: string; name: string };
  busy: boolean;
  run: <T>(work: () => Promise<T>) => Promise<T | undefined>;
  close: () => void;
}) {
  const { t } = useTranslation();
  const [typed, setTyped] = useState("");
  const [result, setResult] = useState<Destroyed | null>(null);
  const entryCount = useEntryCount(project.id, result === null, close);
  const exported = useMappingExported(project.id);
  const name = projectDisplayName(project);
  const confirmed = typed.trim() === name;

  const destroy = async () => {
    if (!(await confirmDialog(t("destroyMapping.nativeConfirm", { name })))) return;
    await run(async () => {
      try {
        const answer = await api.projects.destroyMapping(project.id);
        const entries = answer.placeholders_destroyed ?? 0;
        setResult({ entries, documents: answer.affected_documents ?? 0 });
        toast.success(t("destroyMapping.done", { count: entries }));
        await afterMappingDestroyed(project.id);
      } catch (error) {
        if (error instanceof ApiError && error.code === "MAPPING_NOT_FOUND") {
          toast.info(t("destroyMapping.alreadyGone"));
          close();
          await afterMappingDestroyed(project.id);
        } else if (isProjectGone(error)) {
          close();
          await projectGone(project.id, error);
        } else {
          toastFailure("destroyMapping.failed", error);
        }
      }
    });
  };

  if (result) {
    return (
      <DialogContent
        title={
          <span className="flex items-center gap-2">
            <ShieldCheck className="h-5 w-5 text-emerald-600" aria-hidden />
            {t("destroyMapping.doneTitle")}
          </span>
        }
        description={`${t("destroyMapping.doneSummaryEntries", { count: result.entries })} ${t(
          // Copies exported before still re-identify the documents: they are not truly anonymized.
          exported ? "destroyMapping.doneSummaryDocumentsExported" : "destroyMapping.doneSummaryDocuments",
          { count: result.documents },
        )}`}
      >
        <p className="text-sm text-muted-foreground">{t("destroyMapping.certificateHint")}</p>
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={close}>
            {t("common.close")}
          </Button>
          <Button disabled={busy} onClick={() => void run(() => downloadDestructionCertificate(project.id, name))}>
            {busy ? <Spinner label={t("common.processing")} /> : <Download className="h-4 w-4" aria-hidden />}
            {t("destroyMapping.certificate")}
          </Button>
        </DialogFooter>
      </DialogContent>
    );
  }

  return (
    <DialogContent
      title={
        <span className="flex items-center gap-2">
          <AlertTriangle className="h-5 w-5 text-destructive" aria-hidden />
          {t("destroyMapping.title", { name })}
        </span>
      }
      description={t("destroyMapping.explain")}
      hideClose={busy}
    >
      <ul className="list-disc [&>*+*]:mt-1 pl-5 text-sm">
        {entryCount !== null && <li>{t("destroyMapping.consequenceEntries", { count: entryCount })}</li>}
        <li>{t("destroyMapping.consequenceDeanon")}</li>
        <li>{t("destroyMapping.consequenceOriginals")}</li>
        {exported && <li className="font-medium">{t("destroyMapping.consequenceExported")}</li>}
        <li className="font-medium text-destructive">{t("destroyMapping.consequenceIrreversible")}</li>
      </ul>
      <div className="[&>*+*]:mt-1.5">
        <label htmlFor="destroy-mapping-name" className="text-sm">
          {t("destroyMapping.typeToConfirm", { name })}
        </label>
        <Input
          id="destroy-mapping-name"
          value={typed}
          placeholder={name}
          autoComplete="off"
          spellCheck={false}
          autoCorrect="off"
          autoCapitalize="off"
          disabled={busy}
          onChange={(event) => setTyped(event.target.value)}
        />
      </div>
      <DialogFooter>
        <Button variant="outline" disabled={busy} onClick={close}>
          {t("common.cancel")}
        </Button>
        <Button variant="destructive" disabled={busy || !confirmed} onClick={() => void destroy()}>
          {busy && <Spinner label={t("common.processing")} />}
          {t("destroyMapping.confirmButton")}
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}
