// The bar above the document: what it is, and the actions on it.
import { FileText, Loader2 } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { formatNumber } from "@/lib/numbers";

interface DocumentFacts {
  filename: string | null;
  charCount: number;
  pageCount?: number | null;
}

function Facts({ filename, charCount, pageCount, compact }: DocumentFacts & { compact: boolean }) {
  const { t, i18n } = useTranslation();
  return (
    <div className="flex min-w-0 items-center gap-2 text-sm">
      <FileText className="h-4 w-4 shrink-0 text-muted-foreground" aria-hidden />
      <span className="truncate font-medium">{filename ?? t("common.document")}</span>
      <span className="text-muted-foreground" aria-hidden>
        ·
      </span>
      <span className="shrink-0 text-muted-foreground">
        {formatNumber(charCount, i18n.language)} {t(compact ? "common.chars" : "common.characters", { count: charCount })}
      </span>
      {!compact && pageCount != null && pageCount > 0 && (
        <>
          <span className="text-muted-foreground" aria-hidden>
            ·
          </span>
          <span className="shrink-0 text-muted-foreground">{t("common.pages", { count: pageCount })}</span>
        </>
      )}
    </div>
  );
}

function Bar({ children }: { children: ReactNode }) {
  return <div className="flex items-center justify-between gap-3 border-b px-4 py-2">{children}</div>;
}

interface CommonActions {
  onCopy: () => void;
  onNew: () => void;
}

function CommonButtons({ onCopy, onNew }: CommonActions) {
  const { t } = useTranslation();
  return (
    <>
      <Button variant="outline" size="sm" onClick={onCopy}>
        {t("common.copy")}
      </Button>
      <Button variant="outline" size="sm" onClick={onNew}>
        {t("common.new")}
      </Button>
    </>
  );
}

interface PlainHeaderBarProps extends DocumentFacts, CommonActions {
  starting: boolean;
  canDetect: boolean;
  onDetect: () => void;
}

export function PlainHeaderBar({ starting, canDetect, onDetect, onCopy, onNew, ...facts }: PlainHeaderBarProps) {
  const { t } = useTranslation();
  return (
    <Bar>
      <Facts {...facts} compact={false} />
      <div className="flex shrink-0 items-center gap-2">
        <Button size="sm" onClick={onDetect} disabled={starting || !canDetect}>
          {starting && <Loader2 className="h-4 w-4 animate-spin" aria-hidden />}
          {t("detection.detectPii")}
        </Button>
        <CommonButtons onCopy={onCopy} onNew={onNew} />
      </div>
    </Bar>
  );
}

interface ReviewHeaderBarProps extends DocumentFacts, CommonActions {
  running: boolean;
  canDetect: boolean;
  onCancel: () => void;
  onRedetect: () => void;
}

export function ReviewHeaderBar({ running, canDetect, onCancel, onRedetect, onCopy, onNew, ...facts }: ReviewHeaderBarProps) {
  const { t } = useTranslation();
  return (
    <Bar>
      <Facts {...facts} compact />
      <div className="flex shrink-0 items-center gap-2">
        {running ? (
          <Button variant="outline" size="sm" onClick={onCancel}>
            <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
            {t("detection.cancel")}
          </Button>
        ) : (
          <Button variant="outline" size="sm" onClick={onRedetect} disabled={!canDetect}>
            {t("detection.reDetect")}
          </Button>
        )}
        <CommonButtons onCopy={onCopy} onNew={onNew} />
      </div>
    </Bar>
  );
}
