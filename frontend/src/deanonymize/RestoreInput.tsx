// The input view: the active mapping, the choice between pasting and opening a file, and the
// control that starts the restore.
import { ArrowLeftRight, Lock } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/components/ui/tabs";
import { Textarea } from "@/components/ui/textarea";
import { useLargeTextBox } from "@/lib/useLargeTextBox";
import { FileRestoreArea } from "./FileRestoreArea";
import { RestoreProjectNote } from "./RestoreProjectNote";
import type { DeanonymizeController, RestoreMode } from "./useDeanonymize";
import { useActiveMappingCount } from "./useMappingState";

function ActiveMappingBar() {
  const { t } = useTranslation();
  const count = useActiveMappingCount();
  if (count === null) return null;
  return (
    <div className="flex items-center gap-2 rounded-md border border-sky-200 bg-sky-50 px-3 py-2 text-sm text-sky-900 dark:border-sky-900 dark:bg-sky-950/50 dark:text-sky-100">
      <Lock className="h-4 w-4 shrink-0" aria-hidden />
      <span>{t("deanonymize.activeMapping", { count })}</span>
    </div>
  );
}

function PastePanel({ controller }: { controller: DeanonymizeController }) {
  const { t } = useTranslation();
  const { draftText, keepDraft, processing, restoreText } = controller;
  const { box, initialText, summary, read } = useLargeTextBox(draftText(), keepDraft);
  return (
    <div className="flex flex-col gap-3">
      <Textarea
        ref={box}
        aria-label={t("deanonymize.tabPaste")}
        defaultValue={initialText}
        placeholder={t("deanonymize.pasteHint")}
        className="min-h-[300px] font-mono"
      />
      <div className="flex items-center justify-end gap-3">
        <RestoreProjectNote />
        <Button onClick={() => restoreText(read())} disabled={processing || summary.blank} className="h-11 shrink-0 px-6">
          {processing ? (
            <>
              <Spinner label={t("deanonymize.restoring")} />
              {t("deanonymize.restoring")}
            </>
          ) : (
            <>
              <ArrowLeftRight className="h-4 w-4" aria-hidden />
              {t("deanonymize.title")}
            </>
          )}
        </Button>
      </div>
    </div>
  );
}

export function RestoreInput({ controller }: { controller: DeanonymizeController }) {
  const { t } = useTranslation();
  return (
    <div className="mx-auto flex w-full max-w-5xl flex-col gap-4 p-6">
      <ActiveMappingBar />
      <Tabs value={controller.mode} onValueChange={(value) => controller.setMode(value as RestoreMode)}>
        <TabsList>
          <TabsTrigger value="paste">{t("deanonymize.tabPaste")}</TabsTrigger>
          <TabsTrigger value="file">{t("deanonymize.tabUpload")}</TabsTrigger>
        </TabsList>
        <TabsContent value="paste">
          <PastePanel key={controller.draftVersion} controller={controller} />
        </TabsContent>
        <TabsContent value="file">
          <FileRestoreArea controller={controller} />
        </TabsContent>
      </Tabs>
    </div>
  );
}
