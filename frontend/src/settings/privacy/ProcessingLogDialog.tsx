import { Download } from "lucide-react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Spinner } from "@/components/ui/spinner";
import { SimpleTooltip } from "@/components/ui/tooltip";
import i18n, { exportLanguage } from "@/i18n";
import { api } from "@/lib/api/client";
import type { ProcessingLogEntry } from "@/lib/api/types";
import { cn } from "@/lib/cn";
import { downloadBlob } from "@/lib/download";
import { relativeTime } from "@/projects/relativeTime";
import { ChoiceSelect } from "@/settings/ChoiceSelect";
import { useProjectStore } from "@/stores/project";
import {
  ALL_FILTER_VALUE,
  CHAIN_BADGE_CLASSES,
  PROCESSING_LOG_OPERATIONS,
  entrySubject,
  isKnownOperation,
  isLogFilterSet,
  logExportFileName,
  logFilterQuery,
  operationDotClass,
  remainingEntries,
  type ChainBadgeState,
  type LogFilterFields,
} from "./processingLog";
import { toastFailure } from "./failure";
import { useBusy } from "./useBusy";
import { useProcessingLog, type Verification } from "./useProcessingLog";
import { projectDisplayName } from "@/projects/projectNames";

export interface ProcessingLogDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  filter: LogFilterFields;
  onFilterChange: (filter: LogFilterFields) => void;
}

async function exportLog(format: "csv" | "pdf", filter: LogFilterFields): Promise<void> {
  try {
    const file = await api.processingLog.export(format, exportLanguage(), logFilterQuery(filter));
    await downloadBlob(file, logExportFileName(format));
  } catch (error) {
    toastFailure("processingLog.exportFailed", error, { format: format.toUpperCase() });
    return;
  }
  toast.success(i18n.t("processingLog.exported", { format: format.toUpperCase() }));
}

export function ProcessingLogDialog({ open, onOpenChange, filter, onFilterChange }: ProcessingLogDialogProps) {
  const { t } = useTranslation();
  const { loaded, loading, verification, failure, loadMore, retry } = useProcessingLog(open, filter);
  const [exporting, runExport] = useBusy();
  const remaining = remainingEntries(loaded);
  // A read under way with no rows to show: the first page of an opening, or one asked again.
  const nothingYet = loading && loaded.entries.length === 0;

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        className="[--dialog-max:56rem]"
        title={
          <span className="flex items-center gap-2">
            {t("processingLog.title")}
            <ChainBadge verification={verification} />
          </span>
        }
        description={t("processingLog.dialogHint")}
      >
        <LogFilterRow filter={filter} onChange={onFilterChange} />
        {/* A fixed height: a filter that empties the list must not re-centre the dialog and move
            the filter row away under the pointer. */}
        <div className="h-[50vh] min-h-24 overflow-y-auto rounded-md border">
          {failure === "first" ? (
            <ReadFailure text={t("processingLog.loadFailed")} loading={loading} onRetry={retry} />
          ) : nothingYet ? (
            <div className="flex justify-center p-6">
              <Spinner label={t("common.loading")} />
            </div>
          ) : loaded.entries.length === 0 ? (
            <p className="p-6 text-center text-sm text-muted-foreground">
              {t(isLogFilterSet(filter) ? "processingLog.noMatch" : "processingLog.empty")}
            </p>
          ) : (
            <ul className="[&>*+*]:border-t">
              {loaded.entries.map((entry) => (
                <LogEntryRow key={entry.seq} entry={entry} />
              ))}
            </ul>
          )}
          {failure === "more" ? (
            <ReadFailure text={t("processingLog.loadMoreFailed")} loading={loading} onRetry={retry} />
          ) : (
            remaining > 0 && (
              <div className="flex justify-center p-2">
                <Button variant="ghost" size="sm" disabled={loading} onClick={loadMore}>
                  {loading && <Spinner label={t("common.loading")} />}
                  {t("processingLog.loadMore", { remaining })}
                </Button>
              </div>
            )
          )}
        </div>
        <div className="flex items-center justify-between gap-2">
          {/* Nothing was read (yet): a count of none would say the log is empty. */}
          <span className="text-sm text-muted-foreground">
            {failure !== "first" && !nothingYet && t("processingLog.totalEntries", { count: loaded.total })}
          </span>
          <div className="flex gap-2">
            {(["csv", "pdf"] as const).map((format) => (
              <Button
                key={format}
                variant="outline"
                size="sm"
                disabled={exporting}
                onClick={() => void runExport(() => exportLog(format, filter))}
              >
                <Download className="h-3.5 w-3.5" aria-hidden />
                {t(format === "csv" ? "processingLog.exportCsv" : "processingLog.exportPdf")}
              </Button>
            ))}
          </div>
        </div>
      </DialogContent>
    </Dialog>
  );
}

/** A page that could not be read, in the list's own place, with the way to ask it again. */
function ReadFailure({ text, loading, onRetry }: { text: string; loading: boolean; onRetry: () => void }) {
  const { t } = useTranslation();
  return (
    <div role="alert" className="flex flex-wrap items-center justify-center gap-3 p-6 text-center text-sm text-destructive">
      {text}
      <Button variant="outline" size="sm" disabled={loading} onClick={onRetry}>
        {loading && <Spinner label={t("common.loading")} />}
        {t("startup.retry")}
      </Button>
    </div>
  );
}

function ChainBadge({ verification }: { verification: Verification }) {
  const { t } = useTranslation();
  if (verification === null) return null;
  const state: ChainBadgeState | string = verification === "unverified" ? "unverified" : verification.status;
  const seq = verification === "unverified" ? 0 : (verification.first_broken_seq ?? 0);
  const classes = (CHAIN_BADGE_CLASSES as Record<string, string>)[state] ?? "";
  return (
    <SimpleTooltip content={t(`processingLog.chain.${state}Hint`, { seq })}>
      <Badge variant="outline" tabIndex={0} className={cn("cursor-default font-medium", classes)}>
        {t(`processingLog.chain.${state}`)}
      </Badge>
    </SimpleTooltip>
  );
}

function LogFilterRow({ filter, onChange }: { filter: LogFilterFields; onChange: (filter: LogFilterFields) => void }) {
  const { t } = useTranslation();
  const projects = useProjectStore((s) => s.projects);
  const set = (change: Partial<LogFilterFields>) => onChange({ ...filter, ...change });
  return (
    // Four in a row only where the dialog is wide enough for them: beside the toasts' lane in a
    // narrow window it is narrower than the window suggests, and two date fields would spill over.
    <div className="@container">
      <div className="grid grid-cols-2 gap-2 @2xl:grid-cols-4">
        <ChoiceSelect
          label={t("processingLog.allProjects")}
          value={filter.projectId}
          choices={[
            { value: ALL_FILTER_VALUE, label: t("processingLog.allProjects") },
            ...projects.map((project) => ({ value: project.id, label: projectDisplayName(project) })),
          ]}
          onChange={(projectId) => set({ projectId })}
        />
        <ChoiceSelect
          label={t("processingLog.allOperations")}
          value={filter.operation}
          choices={[
            { value: ALL_FILTER_VALUE, label: t("processingLog.allOperations") },
            ...PROCESSING_LOG_OPERATIONS.map(({ code }) => ({ value: code, label: t(`processingLog.op.${code}`) })),
          ]}
          onChange={(operation) => set({ operation })}
        />
        <DateFilter label={t("processingLog.filterFrom")} value={filter.from} onChange={(from) => set({ from })} />
        <DateFilter label={t("processingLog.filterTo")} value={filter.to} onChange={(to) => set({ to })} />
      </div>
    </div>
  );
}

function DateFilter({ label, value, onChange }: { label: string; value: string; onChange: (value: string) => void }) {
  return (
    <label className="flex items-center gap-2 text-sm">
      <span className="shrink-0 text-muted-foreground">{label}</span>
      <Input type="date" value={value} data-empty={value === ""} onChange={(event) => onChange(event.target.value)} />
    </label>
  );
}

function LogEntryRow({ entry }: { entry: ProcessingLogEntry }) {
  const { t } = useTranslation();
  const label = isKnownOperation(entry.operation) ? t(`processingLog.op.${entry.operation}`) : entry.operation;
  return (
    <li className="px-3 py-2 text-sm">
      <div className="flex items-center gap-2">
        <span className={cn("h-2 w-2 shrink-0 rounded-full", operationDotClass(entry.operation))} aria-hidden />
        <span className="font-medium">{label}</span>
        <SimpleTooltip content={new Date(entry.created_at).toLocaleString(i18n.language)}>
          <span className="ml-auto shrink-0 text-xs text-muted-foreground">{relativeTime(entry.created_at, i18n.language)}</span>
        </SimpleTooltip>
      </div>
      <p className="mt-0.5 truncate pl-4 text-xs text-muted-foreground">{entrySubject(entry)}</p>
    </li>
  );
}
