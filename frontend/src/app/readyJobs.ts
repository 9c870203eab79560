// What the root component does once the backend is ready: load the user's state, ask for
// updates, check the models, and show at most one of the two one-time hints.
import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import i18n from "@/i18n";
import { loadSettings, updateSetting } from "@/actions/settings";
import { api } from "@/lib/api/client";
import { UnexpectedAnswerError } from "@/lib/api/shapes";
import { isInShell } from "@/lib/shell";
import { showAllDataDeletedNotice } from "@/settings/privacy/deletedNotice";
import { backupEncryptionKey } from "@/settings/privacy/keyBackup";
import { useProjectStore } from "@/stores/project";
import { useSettingsStore } from "@/stores/settings";
import { useUIStore } from "@/stores/ui";
import { runUpdateCheck } from "@/update/updateCheck";

const REDOWNLOAD_MODELS_KEY = "quelda_redownload_models";
const HINT_DURATION_MS = 15_000;

export function useBackendReadyJobs(ready: boolean): void {
  useEffect(() => {
    if (!ready) return;
    void loadSettings();
    void useProjectStore.getState().loadProjects();
    runUpdateCheck();
  }, [ready]);
}

/** Whether the main view may show; the model screen sets it once it is done. */
export function useModelCheck(ready: boolean): [boolean, () => void] {
  const [modelsReady, setModelsReady] = useState(false);
  const started = useRef(false);
  useEffect(() => {
    if (!ready || started.current) return;
    started.current = true;
    void modelsPresent().then((present) => present && setModelsReady(true));
  }, [ready]);
  const markModelsReady = useCallback(() => setModelsReady(true), []);
  return [modelsReady, markModelsReady];
}

/** Settings can ask for the download screen once more; the request is used up by reading it. */
function takeRedownloadRequest(): boolean {
  try {
    const requested = localStorage.getItem(REDOWNLOAD_MODELS_KEY) !== null;
    if (requested) localStorage.removeItem(REDOWNLOAD_MODELS_KEY);
    return requested;
  } catch {
    return false;
  }
}

async function modelsPresent(): Promise<boolean> {
  const redownload = takeRedownloadRequest();
  try {
    const status = await api.models.status();
    return !redownload && Object.values(status.models).every((model) => model.downloaded);
  } catch (error) {
    // Without an answer the main view is shown without the check; an unreadable one is the model
    // screen's to show, with its Retry and its Skip.
    return !(error instanceof UnexpectedAnswerError);
  }
}

/**
 * Notices the page before a reload left for this one, shown once the toasts can appear and the
 * interface speaks the person's language.
 */
export function useNoticesFromBeforeReload(active: boolean): void {
  useEffect(() => {
    if (active) showAllDataDeletedNotice();
  }, [active]);
}

export function useOneTimeHints(active: boolean): void {
  const done = useRef(false);
  useEffect(() => {
    if (!active || done.current) return;
    done.current = true;
    void showOneTimeHints();
  }, [active]);
}

async function showOneTimeHints(): Promise<void> {
  if (await showKeyBackupHint()) return;
  await showCrashReportHint();
}

async function showKeyBackupHint(): Promise<boolean> {
  if (!isInShell() || useSettingsStore.getState().keyBackupDone) return false;
  try {
    const status = await api.security.status();
    if (!status.has_key || status.key_recovery_needed) return false;
  } catch {
    return false;
  }
  toast.info(i18n.t("keyBackup.nudge"), {
    duration: HINT_DURATION_MS,
    action: { label: i18n.t("keyBackup.nudgeAction"), onClick: () => void backupEncryptionKey() },
  });
  return true;
}

async function showCrashReportHint(): Promise<void> {
  const settings = useSettingsStore.getState();
  if (!settings.crashReportingAvailable || settings.crashReportingEnabled || settings.crashHintShown) return;
  // Stored before the toast shows, so that a reload cannot show it twice.
  await updateSetting("crash_hint_shown", true);
  toast.info(i18n.t("crashReports.nudge"), {
    duration: HINT_DURATION_MS,
    action: {
      label: i18n.t("crashReports.nudgeAction"),
      onClick: () => {
        useUIStore.getState().setSettingsGroup("privacy");
        useUIStore.getState().setActiveTab("settings");
      },
    },
  });
}
