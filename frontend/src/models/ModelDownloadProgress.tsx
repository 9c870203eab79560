// The full-window screen shown while detection models are missing: lists them, downloads them with
// progress, and hands over to the main view when they are in place or when the person skips.
import { CheckCircle2, Clock, Download, Loader2, XCircle } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Banner } from "@/components/ui/banner";
import { Button } from "@/components/ui/button";
import { Progress } from "@/components/ui/progress";
import { Spinner } from "@/components/ui/spinner";
import type { ModelInfo } from "@/lib/api/types";
import type { ScreenText } from "./downloadStream";
import { modelLabelKeys, modelRowState, overallProgress, sizeText, type ModelProgress } from "./modelList";
import { useModelDownload, type ModelDownloadState } from "./useModelDownload";

export default function ModelDownloadProgress({ onComplete }: { onComplete: () => void }) {
  const { t, i18n } = useTranslation();
  const { state, download, cancel, skip } = useModelDownload(onComplete);
  const { phase } = state;
  const complete = phase === "complete";
  const HeaderIcon = complete ? CheckCircle2 : Download;

  return (
    <div className="flex min-h-screen items-center bg-background p-6 text-foreground">
      {/* Centred beside the toasts' lane (index.css): an update notice can stand there from the start. */}
      <div className="flex flex-col gap-4 [--column-max:28rem]" data-centred-column>
        <div className="flex flex-col items-center gap-2 text-center">
          <HeaderIcon className={complete ? "h-10 w-10 text-green-600" : "h-10 w-10 text-primary"} aria-hidden />
          <h1 className="text-xl font-semibold">{t(complete ? "onboarding.allComplete" : "onboarding.downloadingModels")}</h1>
          <p className="text-sm text-muted-foreground">
            {t(complete ? "onboarding.allCompleteHint" : "onboarding.downloadingModelsHint")}
          </p>
        </div>

        {state.error && <Banner variant="error">{screenText(state.error, t)}</Banner>}
        {phase === "downloading" && <TotalProgress state={state} />}
        {(phase === "needsDownload" || phase === "downloading" || phase === "error") && <ModelRows state={state} />}
        {phase === "needsDownload" && (
          <p className="text-center text-sm text-muted-foreground">
            {t("onboarding.downloadSize", { size: `~${sizeText(state.totalMb, i18n.language)}` })}
          </p>
        )}
        {phase === "checking" && (
          <div className="flex justify-center">
            <Spinner label={t("onboarding.downloadingModels")} className="text-primary" />
          </div>
        )}

        <div className="flex flex-col items-center gap-2">
          {phase === "needsDownload" && (
            <Button onClick={() => void download()}>
              <Download className="h-4 w-4" aria-hidden />
              {t("onboarding.downloadButton")}
            </Button>
          )}
          {phase === "downloading" && (
            <Button variant="outline" onClick={cancel}>
              {t("onboarding.cancelDownload")}
            </Button>
          )}
          {phase === "error" && <Button onClick={() => void download()}>{t("onboarding.retryDownload")}</Button>}
          {/* Also while the models are looked at: a look that never answers must not hold the window. */}
          {!complete && (
            <Button variant="ghost" size="sm" onClick={skip}>
              {t("onboarding.skipForNow")}
            </Button>
          )}
        </div>
      </div>
    </div>
  );
}

function screenText(text: ScreenText, t: (key: string) => string): string {
  return "key" in text ? t(text.key) : text.text;
}

function TotalProgress({ state }: { state: ModelDownloadState }) {
  const { t } = useTranslation();
  const { percent, modelsDone } = overallProgress(state.models, state.progress);
  const label = t("onboarding.totalProgress", { done: modelsDone, total: state.models.length });
  return (
    <div className="flex flex-col gap-1">
      <div className="flex justify-between text-sm">
        <span>{label}</span>
        <span className="tabular-nums">{percent}%</span>
      </div>
      <Progress value={percent} label={label} />
    </div>
  );
}

function ModelRows({ state }: { state: ModelDownloadState }) {
  const { t } = useTranslation();
  const labelKeys = modelLabelKeys(state.models);
  return (
    <ul className="flex flex-col gap-2">
      {state.models.map(([name, info]) => (
        <ModelRow key={name} label={t(labelKeys.get(name)!)} info={info} progress={state.progress[name]} />
      ))}
    </ul>
  );
}

const ROW_ICONS = {
  done: <CheckCircle2 className="h-5 w-5 text-green-600" aria-hidden />,
  error: <XCircle className="h-5 w-5 text-red-600" aria-hidden />,
  downloading: <Loader2 className="h-5 w-5 animate-spin text-primary" aria-hidden />,
  waiting: <Clock className="h-5 w-5 text-muted-foreground" aria-hidden />,
};

function ModelRow({ label, info, progress }: { label: string; info: ModelInfo; progress?: ModelProgress }) {
  const { t, i18n } = useTranslation();
  const state = modelRowState(info, progress);
  const percentage = progress?.percentage ?? 0;
  const detail = {
    done: t("onboarding.modelComplete"),
    error: t("onboarding.modelError"),
    downloading: percentage > 0 ? `${t("onboarding.modelDownloading")} ${percentage}%` : t("onboarding.modelDownloading"),
    waiting: sizeText(info.size_mb, i18n.language),
  }[state];
  return (
    <li className="flex flex-col gap-2 rounded-md border px-3 py-2">
      <div className="flex items-center gap-3">
        {ROW_ICONS[state]}
        <div className="min-w-0 flex-1">
          <p className="text-sm font-medium">{label}</p>
          <p className="text-xs text-muted-foreground">{detail}</p>
        </div>
      </div>
      {state === "downloading" && (
        <Progress value={percentage > 0 ? percentage : undefined} label={label} className="h-1" />
      )}
    </li>
  );
}
