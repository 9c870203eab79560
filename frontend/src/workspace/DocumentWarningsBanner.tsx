import { AlertTriangle } from "lucide-react";
import i18n from "@/i18n";
import type { DocumentWarning } from "@/lib/api/types";
import { useDocumentStore } from "@/stores/document";

/** The document's warnings; a text-recognition extraction always says so first. */
export function documentWarnings(warnings: DocumentWarning[], extractionMethod: string | null): DocumentWarning[] {
  const ocr = extractionMethod?.includes("ocr") && !warnings.some((w) => w.code === "OCR_APPLIED");
  return ocr ? [{ code: "OCR_APPLIED", message: i18n.t("warnings.OCR_APPLIED") }, ...warnings] : warnings;
}

function warningLine({ code, message, params }: DocumentWarning): string {
  const key = `warnings.${code}`;
  return i18n.exists(key) ? i18n.t(key, params ?? {}) : message;
}

export function DocumentWarningsBanner() {
  const warnings = useDocumentStore((s) => s.warnings);
  const extractionMethod = useDocumentStore((s) => s.extractionMethod);
  const shown = documentWarnings(warnings, extractionMethod);
  if (shown.length === 0) return null;
  return (
    <div role="alert" className="flex items-start gap-2 border-b border-amber-300 bg-amber-50 px-4 py-2 text-sm text-amber-900 dark:border-amber-700 dark:bg-amber-950 dark:text-amber-100">
      <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
      <div className="[&>*+*]:mt-1">
        {shown.map((warning, index) => (
          <p key={`${warning.code}-${index}`}>{warningLine(warning)}</p>
        ))}
      </div>
    </div>
  );
}
