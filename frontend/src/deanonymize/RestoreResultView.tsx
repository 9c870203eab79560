// The result view: what was restored, the notices about it, and both texts side by side.
import { AlertTriangle, CheckCircle2, Copy, Download, FileText, RotateCcw, ShieldCheck } from "lucide-react";
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Banner } from "@/components/ui/banner";
import { Button } from "@/components/ui/button";
import { useClipboard } from "@/lib/clipboard";
import { cn } from "@/lib/cn";
import { downloadBase64, downloadText, safeBaseName } from "@/lib/download";
import { alteredPlaceholders } from "./alteredPlaceholders";
import { BeforeAfterComparison } from "./BeforeAfterComparison";
import type { RestoreResult } from "./restoreResult";
import { restoreWarningText } from "./warnings";

const RESTORED_TEXT_FILE = "restored_text.txt";

function ResultActions({ result, onStartOver }: { result: RestoreResult; onStartOver: () => void }) {
  const { t } = useTranslation();
  const { copyToClipboard } = useClipboard();
  const saved = () => toast.success(t("deanonymize.downloaded"));
  const failed = (error: unknown) => {
    console.error("[saveRestored] FAILED:", error);
    toast.error(t("deanonymize.saveFailed"));
  };
  const { download } = result;
  return (
    <div className="flex flex-wrap items-center gap-2">
      <Button size="sm" variant="outline" onClick={() => void copyToClipboard(result.restoredText)}>
        <Copy className="h-4 w-4" aria-hidden />
        {t("deanonymize.copyResult")}
      </Button>
      {download && (
        <Button
          size="sm"
          variant="outline"
          onClick={() =>
            // The name comes from the backend: only its last component is used, never a path.
            void downloadBase64(download.file_base64, download.mime_type, safeBaseName(download.filename, RESTORED_TEXT_FILE)).then(saved, failed)
          }
        >
          <Download className="h-4 w-4" aria-hidden />
          {t("deanonymize.downloadRestored", { ext: download.format })}
        </Button>
      )}
      <Button size="sm" variant="outline" onClick={() => void downloadText(result.restoredText, RESTORED_TEXT_FILE).then(saved, failed)}>
        <FileText className="h-4 w-4" aria-hidden />
        .txt
      </Button>
      <Button size="sm" variant="ghost" onClick={onStartOver}>
        <RotateCcw className="h-4 w-4" aria-hidden />
        {t("deanonymize.pasteAnother")}
      </Button>
    </div>
  );
}

export function RestoreResultView({ result, onStartOver }: { result: RestoreResult; onStartOver: () => void }) {
  const { t } = useTranslation();
  const unmatched = result.unmatchedPlaceholders;
  const altered = useMemo(() => alteredPlaceholders(result.restoredText), [result.restoredText]);
  // Nothing restored while the reply holds placeholders the model changed is no success.
  const missed = result.replacementsMade === 0 && altered.length > 0;
  return (
    <div className="flex h-full flex-col gap-3 overflow-auto p-6">
      <div
        className={cn(
          "flex flex-wrap items-center gap-3 rounded-md border px-4 py-3",
          missed
            ? "border-amber-300 bg-amber-50 text-amber-900 dark:border-amber-900 dark:bg-amber-950/50 dark:text-amber-100"
            : "border-green-200 bg-green-50 text-green-900 dark:border-green-900 dark:bg-green-950/50 dark:text-green-100",
        )}
      >
        {missed ? <AlertTriangle className="h-5 w-5 shrink-0" aria-hidden /> : <CheckCircle2 className="h-5 w-5 shrink-0" aria-hidden />}
        <p role="status" className="flex-1 text-sm font-medium">
          {t("deanonymize.restoredCount", { count: result.replacementsMade })}
        </p>
        <ResultActions result={result} onStartOver={onStartOver} />
      </div>
      {result.exactRestore && (
        <div className="flex items-center gap-2 rounded-md border border-sky-200 bg-sky-50 px-3 py-2 text-sm text-sky-900 dark:border-sky-900 dark:bg-sky-950/50 dark:text-sky-100">
          <ShieldCheck className="h-4 w-4 shrink-0" aria-hidden />
          <span>{t("deanonymize.exactRestore")}</span>
        </div>
      )}
      {result.warnings.length > 0 && (
        <Banner variant="warning">
          {result.warnings.map((warning, index) => (
            <p key={index}>{restoreWarningText(t, warning)}</p>
          ))}
        </Banner>
      )}
      {altered.length > 0 && (
        <Banner variant="warning" title={t("deanonymize.altered", { count: altered.length })}>
          <p>{t("deanonymize.alteredDetail", { placeholders: altered.join(", ") })}</p>
        </Banner>
      )}
      {unmatched.length > 0 && (
        <Banner variant="warning" title={t("deanonymize.unmatched", { count: unmatched.length })}>
          <p>{t("deanonymize.unmatchedDetail", { placeholders: unmatched.join(", ") })}</p>
        </Banner>
      )}
      <div className="mx-auto w-full max-w-[64rem]">
        <BeforeAfterComparison inputText={result.inputText} restoredText={result.restoredText} />
      </div>
    </div>
  );
}
