import { Loader2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { pasteText } from "@/actions/document";
import { Button } from "@/components/ui/button";
import { useDocumentStore } from "@/stores/document";

const LARGE_TEXT_CHARS = 100_000;
// The box keeps its own text: a text box whose every key goes through the page's state copies and
// compares the whole text each time, which at a megabyte costs more than the typing itself.
// Up to this size the count follows each key; beyond it, the box is read once typing pauses.
const LIVE_COUNT_CHARS = 20_000;
const COUNT_PAUSE_MS = 200;

interface BoxSummary {
  length: number;
  blank: boolean;
}

function summaryOf(text: string): BoxSummary {
  return { length: text.length, blank: text.trim() === "" };
}

/**
 * The paste box's text, read from the box itself: at once while it is short, after a pause in
 * typing once it is long. What is read is also the draft, so the text outlives the box.
 */
function usePasteBox() {
  const box = useRef<HTMLTextAreaElement>(null);
  const [initialText] = useState(() => useDocumentStore.getState().draft);
  const [summary, setSummary] = useState(() => summaryOf(initialText));
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);

  const read = useCallback((): string => {
    if (pending.current !== null) clearTimeout(pending.current);
    pending.current = null;
    const text = box.current?.value ?? "";
    useDocumentStore.getState().setDraft(text);
    setSummary((last) => (last.length === text.length && last.blank === (text.trim() === "") ? last : summaryOf(text)));
    return text;
  }, []);

  const onInput = useCallback(() => {
    if (summary.length <= LIVE_COUNT_CHARS) {
      read();
      return;
    }
    if (pending.current !== null) clearTimeout(pending.current);
    pending.current = setTimeout(read, COUNT_PAUSE_MS);
  }, [summary.length, read]);

  // A box that goes while a read waits (another tab, another view) leaves its text as the draft.
  useEffect(() => {
    const element = box.current;
    return () => {
      if (pending.current === null) return;
      clearTimeout(pending.current);
      pending.current = null;
      if (element) useDocumentStore.getState().setDraft(element.value);
    };
  }, []);

  return { box, initialText, summary, onInput, read };
}

export function PasteInput() {
  const { t } = useTranslation();
  const { box, initialText, summary, onInput, read } = usePasteBox();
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
        onChange={onInput}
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
