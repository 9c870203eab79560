import { Loader2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { pasteText } from "@/actions/document";
import { Button } from "@/components/ui/button";
import { useLargeTextBox } from "@/lib/useLargeTextBox";
import { useDocumentStore } from "@/stores/document";

const LARGE_TEXT_CHARS = 100_000;

/** The paste box's text is the draft: it outlives the box (a failed load, another tab). */
function usePasteBox() {
  return useLargeTextBox(useDocumentStore.getState().draft, useDocumentStore.getState().setDraft);
}

export function PasteInput() {
  const { t } = useTranslation();
  const { box, initialText, summary, read } = usePasteBox();
  const loading = useDocumentStore((s) => s.status === "loading");

  const load = () => {
    const trimmed = read().trim();
    if (trimmed !== "") void pasteText(trimmed);
  };

  return (
    <div className="flex flex-col gap-2">
      <textarea
        ref={box}
        autoFocus
        defaultValue={initialText}
        placeholder={t("upload.pasteHint")}
        aria-label={t("upload.pasteHint")}
        disabled={loading}
        className="min-h-[300px] w-full resize-none rounded-md border border-input bg-background p-3 font-mono text-sm focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
      />
      {summary.length > LARGE_TEXT_CHARS && (
        <p role="status" className="text-sm text-amber-600 dark:text-amber-400">
          {t("upload.largeTextWarning")}
        </p>
      )}
      <div className="flex items-center justify-between gap-2">
        <span className="text-xs text-muted-foreground">{t("upload.charCount", { count: summary.length })}</span>
        <Button onClick={load} disabled={summary.blank || loading}>
          {loading && <Loader2 className="h-4 w-4 animate-spin" aria-hidden />}
          {t("upload.loadText")}
        </Button>
      </div>
    </div>
  );
}
