// The file input of the De-Anonymize tab: a reply file is restored in its own format.
import { Loader2, Upload } from "lucide-react";
import { useTranslation } from "react-i18next";
import { DropZone } from "@/intake/DropZone";
import { OpenFileButton } from "@/intake/OpenFileButton";
import type { DeanonymizeController } from "./useDeanonymize";
import { RestoreProjectNote } from "./RestoreProjectNote";

export function FileRestoreArea({ controller }: { controller: DeanonymizeController }) {
  const { t } = useTranslation();
  const { processing, restoreFile, takeDroppedText } = controller;
  return (
    <div className="flex flex-col gap-3">
      <p className="text-sm text-muted-foreground">{t("deanonymize.uploadHint")}</p>
      <DropZone onFile={restoreFile} onText={takeDroppedText}>
        <div className="flex min-h-[300px] flex-col items-center justify-center gap-3 text-center">
          {processing ? (
            <div role="status" className="flex items-center gap-2 text-sm">
              <Loader2 className="h-5 w-5 animate-spin" aria-hidden />
              {t("deanonymize.processingFile")}
            </div>
          ) : (
            <>
              <Upload className="h-10 w-10 text-muted-foreground" aria-hidden />
              <p className="text-sm">
                {t("deanonymize.dropHint")} {t("common.or")}
              </p>
              <OpenFileButton onFile={restoreFile} label={t("deanonymize.tabUpload")} />
              <RestoreProjectNote />
              <p className="text-xs text-muted-foreground">{t("deanonymize.acceptedFormats")}</p>
            </>
          )}
        </div>
      </DropZone>
    </div>
  );
}
