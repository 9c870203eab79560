// Saving the encryption key as a text file and taking it back. The settings section, the
// move-machine guide and the app shell's backup hint all save it through here.
import { toast } from "sonner";
import i18n from "@/i18n";
import { api, ApiError } from "@/lib/api/client";
import { downloadText } from "@/lib/download";
import { updateSetting } from "@/actions/settings";
import { toastFailure } from "./failure";

export const KEY_BACKUP_FILE_NAME = "quelda-encryption-key.txt";

/** Sent on the window after a key was restored, whichever screen restored it. */
export const keyRestoredEvent = "quelda:key-restored";

class NoKeyInAnswer extends Error {}

/** The key of an export answer; an answer without one would save a file that restores nothing. */
function keyOf(answer: unknown): string {
  const key = (answer as { key_base64?: unknown } | null)?.key_base64;
  if (typeof key !== "string" || key.trim() === "") throw new NoKeyInAnswer("the answer holds no key");
  return key;
}

/** Saves the key file; true once it was handed to the download. Failures are toasted here. */
export async function backupEncryptionKey(): Promise<boolean> {
  try {
    await downloadText(keyOf(await api.security.exportKey()), KEY_BACKUP_FILE_NAME);
  } catch (error) {
    toastFailure("settings.keyBackupFailed", error);
    return false;
  }
  // The file is saved either way; a flag that did not stick only brings the backup hint back.
  await updateSetting("key_backup_done", true);
  toast.success(i18n.t("settings.keyBackedUp"));
  return true;
}

/**
 * Why a restore failed: the key does not fit the data here, it is no key at all, the backend
 * refused the value sent, or the restore never happened (no answer, a failure of the backend),
 * which says nothing about the key.
 */
export type RestoreFailure = "mismatch" | "notAKey" | "refused" | "notDone";

export type RestoreOutcome = { ok: true } | { ok: false; failure: RestoreFailure };

function restoreFailure(error: unknown): RestoreFailure {
  if (!(error instanceof ApiError)) return "notDone";
  if (error.code === "KEY_MISMATCH") return "mismatch";
  if (error.code === "INVALID_ENCRYPTION_KEY") return "notAKey";
  // A request the backend calls malformed can only be wrong in the one value it carries.
  return error.status === 400 || error.status === 422 ? "refused" : "notDone";
}

/**
 * Sends the pasted key without any white space: a key holds none, and a mail program wraps a long
 * one over lines (which a field may turn into spaces). Null for a text that holds nothing else.
 * Callers report failures their own way (a toast in the section, an error line in the guide).
 */
export async function restoreEncryptionKey(text: string): Promise<RestoreOutcome | null> {
  const key = text.replace(/\s+/g, "");
  if (key === "") return null;
  try {
    await api.security.importKey(key);
  } catch (error) {
    console.error("[settings.keyRestoreFailed]", error);
    return { ok: false, failure: restoreFailure(error) };
  }
  await updateSetting("key_backup_done", true);
  toast.success(i18n.t("settings.keyRestored"));
  window.dispatchEvent(new Event(keyRestoredEvent));
  return { ok: true };
}

// Only a key the backend refused asks the person to check it; a restore that did not happen asks
// for another try, since the key may well be right.
const SECTION_RESTORE_TEXTS: Record<RestoreFailure, string> = {
  mismatch: "moveMachine.keyMismatch",
  notAKey: "settings.keyRestoreFailed",
  refused: "settings.keyRestoreFailed",
  notDone: "settings.keyRestoreNotDone",
};

export function sectionRestoreErrorKey(failure: RestoreFailure): string {
  return SECTION_RESTORE_TEXTS[failure];
}

export function wizardRestoreErrorKey(failure: RestoreFailure): string {
  return failure === "notAKey" ? "moveMachine.keyInvalid" : SECTION_RESTORE_TEXTS[failure];
}
