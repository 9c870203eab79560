import { Copy, Download, Loader2, Sparkles } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { SimpleTooltip } from "@/components/ui/tooltip";
import { useDocumentStore } from "@/stores/document";
import { DOCX_MIME, exportFormatFor, OUTLOOK_MIME } from "./exportFormats";
import { copyForLlm, copyPlain, saveText, useFormatExport } from "./useResultActions";

export interface ExportButtonsProps {
  anonymizedText: string;
  documentId: string;
  filename: string | null;
  mimeType: string | null;
}

export function ExportButtons({ anonymizedText, documentId, filename, mimeType }: ExportButtonsProps) {
  const { t } = useTranslation();
  const extractionMethod = useDocumentStore((s) => s.extractionMethod);
  const { isExporting, exportFormat } = useFormatExport(documentId, filename, mimeType);
  const format = exportFormatFor(mimeType);
  const readByOcr = mimeType === DOCX_MIME && (extractionMethod ?? "").includes("ocr");
  const tooltip = readByOcr
    ? t("anonymize.ocrExportUnavailable")
    : mimeType === OUTLOOK_MIME
      ? t("anonymize.msgExportsAsEmlHint")
      : null;

  const formatButton = format !== null && (
    <Button
      variant="outline"
      size="sm"
      disabled={isExporting || readByOcr}
      onClick={() => void exportFormat(format)}
    >
      {isExporting ? <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden /> : <Download className="h-3.5 w-3.5" aria-hidden />}
      .{format}
    </Button>
  );

  return (
    <div className="flex flex-wrap items-center gap-2">
      <Button variant="outline" size="sm" onClick={() => void copyPlain(anonymizedText)}>
        <Copy className="h-3.5 w-3.5" aria-hidden />
        {t("anonymize.copy")}
      </Button>
      <Button size="sm" onClick={() => void copyForLlm(anonymizedText)}>
        <Sparkles className="h-3.5 w-3.5" aria-hidden />
        {t("anonymize.copyForLlm")}
      </Button>
      <Button variant="outline" size="sm" onClick={() => void saveText(anonymizedText, filename)}>
        <Download className="h-3.5 w-3.5" aria-hidden />
        .txt
      </Button>
      {formatButton &&
        (tooltip ? (
          <SimpleTooltip content={tooltip}>
            {/* A disabled button receives no pointer events; the wrapper still shows why. */}
            <span tabIndex={readByOcr ? 0 : undefined} className="inline-flex">
              {formatButton}
            </span>
          </SimpleTooltip>
        ) : (
          formatButton
        ))}
    </div>
  );
}
