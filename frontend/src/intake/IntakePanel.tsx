import { AlertCircle, Upload } from "lucide-react";
import { useTranslation } from "react-i18next";
import { clearDocument, loadSample } from "@/actions/document";
import { Button } from "@/components/ui/button";
import { useDocumentStore } from "@/stores/document";
import { useProjectStore } from "@/stores/project";
import { DropZone } from "./DropZone";
import { OpenFileButton } from "./OpenFileButton";
import { PasteInput } from "./PasteInput";

/** The sample letter comes in the interface's language: German for any German variant, else English. */
export function sampleLanguage(language: string | undefined): "de" | "en" {
  return language?.startsWith("de") ? "de" : "en";
}

export function IntakePanel() {
  const { t, i18n } = useTranslation();
  const error = useDocumentStore((s) => s.error);
  const projectIsEmpty = useProjectStore((s) => s.projectDocuments.length === 0);

  return (
    <div className="flex flex-col gap-4">
      <div>
        <h2 className="text-xl font-semibold">{t("upload.title")}</h2>
        <p className="text-sm text-muted-foreground">{t("upload.description")}</p>
      </div>
      <DropZone>
        <div className="flex flex-col gap-4">
          <PasteInput />
          <div className="flex items-center gap-3 text-xs text-muted-foreground">
            <div className="h-px flex-1 bg-border" />
            {t("common.or")}
            <div className="h-px flex-1 bg-border" />
          </div>
          <div className="flex flex-wrap items-center justify-center gap-3">
            <OpenFileButton />
            <span className="flex items-center gap-1 text-xs text-muted-foreground">
              <Upload className="h-3 w-3" aria-hidden />
              {t("upload.acceptedFormats")}
            </span>
          </div>
          {projectIsEmpty && (
            <div className="flex justify-center">
              <Button variant="ghost" size="sm" onClick={() => void loadSample(sampleLanguage(i18n.resolvedLanguage))}>
                {t("upload.trySample")}
              </Button>
            </div>
          )}
        </div>
      </DropZone>
      {error !== null && (
        <div role="alert" className="flex items-start gap-3 rounded-md border border-destructive/50 bg-destructive/10 p-3 text-sm text-destructive">
          <AlertCircle className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
          <p className="flex-1">{error}</p>
          <Button variant="outline" size="sm" onClick={clearDocument}>
            {t("upload.dismiss")}
          </Button>
        </div>
      )}
    </div>
  );
}
