import { ArrowLeft, Check, Download, FolderOpen, Monitor, MonitorSmartphone, Upload, type LucideIcon } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogFooter } from "@/components/ui/dialog";
import { Spinner } from "@/components/ui/spinner";
import { cn } from "@/lib/cn";
import { DATA_FOLDER_DISPLAY, openDataFolder } from "@/lib/shell";
import { KeyField } from "./KeyField";
import { backupEncryptionKey, restoreEncryptionKey, wizardRestoreErrorKey } from "./keyBackup";
import { useBusy } from "./useBusy";

export type MachinePath = "old" | "new";

export interface MoveMachineWizardProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  initialPath?: MachinePath | null;
}

const LAST_STEP = 1;

export function MoveMachineWizard({ open, onOpenChange, initialPath = null }: MoveMachineWizardProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      {/* Mounted only while open, so every opening starts at its first step with nothing done. */}
      {open && <WizardBody initialPath={initialPath} onDone={() => onOpenChange(false)} />}
    </Dialog>
  );
}

function WizardBody({ initialPath, onDone }: { initialPath: MachinePath | null; onDone: () => void }) {
  const { t } = useTranslation();
  const [path, setPath] = useState<MachinePath | null>(initialPath);
  const [step, setStep] = useState(0);
  // Both belong to one visit of a path: choosing it again asks for the backup or restore again.
  const [stepDone, setStepDone] = useState(false);
  const [busy, run] = useBusy();

  const choose = (next: MachinePath | null) => {
    setPath(next);
    setStep(0);
    setStepDone(false);
  };

  if (path === null) {
    return (
      <DialogContent title={t("moveMachine.title")} description={t("moveMachine.intro")}>
        <div className="grid gap-3">
          <PathChoice icon={Monitor} label={t("moveMachine.oldOption")} hint={t("moveMachine.oldOptionHint")} onClick={() => choose("old")} />
          <PathChoice
            icon={MonitorSmartphone}
            label={t("moveMachine.newOption")}
            hint={t("moveMachine.newOptionHint")}
            onClick={() => choose("new")}
          />
        </div>
      </DialogContent>
    );
  }

  const back = () => (step === 0 ? choose(null) : setStep(step - 1));
  return (
    <DialogContent title={t(path === "old" ? "moveMachine.oldTitle" : "moveMachine.newTitle")}>
      <StepDots current={step} />
      {path === "old" && step === 0 && (
        <BackupStep busy={busy} done={stepDone} onBackup={() => void run(async () => setStepDone(await backupEncryptionKey()))} />
      )}
      {path === "old" && step === 1 && <LeavingDone />}
      {path === "new" && step === 0 && (
        <RestoreStep
          busy={busy}
          done={stepDone}
          onRestore={(text) =>
            run(async () => {
              const outcome = await restoreEncryptionKey(text);
              if (!outcome) return null;
              if (!outcome.ok) return t(wizardRestoreErrorKey(outcome.failure));
              setStepDone(true);
              return null;
            })
          }
        />
      )}
      {path === "new" && step === 1 && <ArrivingDone />}
      <DialogFooter className="sm:justify-between">
        <Button variant="ghost" disabled={busy} onClick={back}>
          <ArrowLeft className="h-4 w-4" aria-hidden />
          {t("common.back")}
        </Button>
        {step < LAST_STEP ? (
          <Button disabled={busy || !stepDone} onClick={() => setStep(step + 1)}>
            {t("common.next")}
          </Button>
        ) : (
          <Button onClick={onDone}>{t("common.done")}</Button>
        )}
      </DialogFooter>
    </DialogContent>
  );
}

function PathChoice({ icon: Icon, label, hint, onClick }: { icon: LucideIcon; label: string; hint: string; onClick: () => void }) {
  return (
    <Button variant="outline" className="h-auto justify-start gap-3 p-4 text-left" onClick={onClick}>
      <Icon className="h-6 w-6 shrink-0" aria-hidden />
      <span className="flex flex-col gap-0.5">
        <span className="text-sm font-medium">{label}</span>
        <span className="text-xs font-normal text-muted-foreground">{hint}</span>
      </span>
    </Button>
  );
}

function StepDots({ current }: { current: number }) {
  return (
    <div className="flex gap-1.5" aria-hidden>
      {[0, LAST_STEP].map((step) => (
        <span key={step} className={cn("h-2 w-2 rounded-full", step === current ? "bg-primary" : "bg-muted")} />
      ))}
    </div>
  );
}

function BackupStep({ busy, done, onBackup }: { busy: boolean; done: boolean; onBackup: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="[&>*+*]:mt-3 text-sm">
      <p className="font-medium">{t("moveMachine.backupStepIntro")}</p>
      <p className="text-muted-foreground">{t("moveMachine.backupStepHint")}</p>
      <Button className="w-full" disabled={busy} onClick={onBackup}>
        {busy ? <Spinner label={t("common.processing")} /> : <Download className="h-4 w-4" aria-hidden />}
        {t("settings.backupKey")}
      </Button>
      {done && (
        <p className="flex items-center gap-2 text-emerald-700 dark:text-emerald-400">
          <Check className="h-4 w-4" aria-hidden />
          {t("moveMachine.backupDone")}
        </p>
      )}
    </div>
  );
}

function LeavingDone() {
  const { t } = useTranslation();
  const openFolder = async () => {
    if (!(await openDataFolder())) toast.info(t("moveMachine.dataPathHint", { path: DATA_FOLDER_DISPLAY }));
  };
  return (
    <div className="[&>*+*]:mt-3 text-sm">
      <p className="font-medium">{t("moveMachine.oldDoneIntro")}</p>
      <ol className="list-decimal [&>*+*]:mt-1.5 pl-5">
        <li>{t("moveMachine.oldDoneInstall")}</li>
        <li>{t("moveMachine.oldDoneData", { path: DATA_FOLDER_DISPLAY })}</li>
        <li>{t("moveMachine.oldDoneContinue")}</li>
      </ol>
      <Button variant="outline" onClick={() => void openFolder()}>
        <FolderOpen className="h-4 w-4" aria-hidden />
        {t("moveMachine.openDataFolder")}
      </Button>
    </div>
  );
}

function RestoreStep({
  busy,
  done,
  onRestore,
}: {
  busy: boolean;
  done: boolean;
  /** Answers the error line to show, or null. */
  onRestore: (text: string) => Promise<string | null | undefined>;
}) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const restore = async () => setError((await onRestore(text)) ?? null);
  return (
    <div className="[&>*+*]:mt-3 text-sm">
      <p className="font-medium">{t("moveMachine.restoreStepIntro")}</p>
      <div className="flex gap-2">
        <KeyField
          aria-label={t("settings.restoreKey")}
          value={text}
          placeholder={t("settings.restoreKeyPlaceholder")}
          disabled={busy || done}
          aria-invalid={error !== null}
          onChange={(event) => {
            setText(event.target.value);
            setError(null);
          }}
        />
        <Button variant="outline" className="h-9" disabled={busy || done || text.trim() === ""} onClick={() => void restore()}>
          {busy ? (
            <Spinner label={t("common.processing")} />
          ) : done ? (
            <Check className="h-4 w-4" aria-hidden />
          ) : (
            <Upload className="h-4 w-4" aria-hidden />
          )}
          {done ? t("moveMachine.restored") : t("settings.restore")}
        </Button>
      </div>
      {error && (
        <p role="alert" className="text-destructive">
          {error}
        </p>
      )}
      <p className="text-muted-foreground">{t("moveMachine.restoreStepHint")}</p>
      <p className="text-muted-foreground">{t("moveMachine.timeMachineNote")}</p>
    </div>
  );
}

function ArrivingDone() {
  const { t } = useTranslation();
  return (
    <div className="[&>*+*]:mt-3 text-sm">
      <p className="font-medium">{t("moveMachine.newDoneIntro")}</p>
      <p className="text-muted-foreground">{t("moveMachine.newDoneData", { path: DATA_FOLDER_DISPLAY })}</p>
    </div>
  );
}
