// Tells the person about a newer version. The signed channel comes first: the shell downloads,
// verifies and installs such an update itself, and the notice follows its progress. Only when
// that channel cannot be asked does the plain version manifest point to a download page.
import { toast } from "sonner";
import i18n from "@/i18n";
import { DOWNLOAD_PAGE_URL } from "@/lib/hosts";
import {
  checkManifestUpdate,
  checkNativeUpdate,
  getAppVersion,
  installNativeUpdate,
  openExternal,
  relaunchApp,
  type NativeUpdateSummary,
} from "@/lib/shell";

// Every notice about an update stays until the person closes it.
const PERSISTENT = { duration: Infinity, closeButton: true } as const;

/** Started each time the backend becomes ready; never fails. */
export function runUpdateCheck(): void {
  void checkForUpdates();
}

export async function checkForUpdates(): Promise<void> {
  let update: NativeUpdateSummary | null;
  try {
    update = await checkNativeUpdate();
  } catch {
    await offerManifestUpdate();
    return;
  }
  if (!update) return;
  const { version } = update;
  toast.info(i18n.t("update.available", { version }), {
    ...PERSISTENT,
    action: { label: i18n.t("update.install"), onClick: () => void installUpdate(version) },
  });
}

async function offerManifestUpdate(): Promise<void> {
  const manifest = await checkManifestUpdate();
  if (!manifest) return;
  if (!isNewerVersion(manifest.version, await getAppVersion())) return;
  toast.info(i18n.t("update.available", { version: manifest.version }), {
    ...PERSISTENT,
    action: { label: i18n.t("update.download"), onClick: () => void openExternal(manifest.url) },
  });
}

/** Whole percent of a download, or null when its size is not known. */
export function downloadPercent(downloaded: number, total: number | null): number | null {
  if (total === null || !(total > 0)) return null;
  return Math.min(100, Math.round((downloaded / total) * 100));
}

/** One toast follows the install from its first byte to its end, edited in place. */
export async function installUpdate(version: string): Promise<void> {
  const id = toast.loading(i18n.t("update.downloading", { percent: 0 }), PERSISTENT);
  try {
    await installNativeUpdate((downloaded, total) => {
      const percent = downloadPercent(downloaded, total);
      if (percent !== null) toast.loading(i18n.t("update.downloading", { percent }), { ...PERSISTENT, id });
    });
  } catch {
    // The link is the manifest's (already kept to our own hosts) or else the download page.
    const url = (await checkManifestUpdate())?.url ?? DOWNLOAD_PAGE_URL;
    toast.error(i18n.t("update.failed"), {
      ...PERSISTENT,
      id,
      action: { label: i18n.t("update.download"), onClick: () => void openExternal(url) },
    });
    return;
  }
  toast.success(i18n.t("update.installed", { version }), {
    ...PERSISTENT,
    id,
    action: { label: i18n.t("update.restart"), onClick: () => void relaunchApp() },
  });
}

interface VersionParts {
  core: number[];
  label: string | null;
}

function readVersion(text: string): VersionParts | null {
  const [core, ...label] = text.trim().split("-");
  const numbers: number[] = [];
  for (const piece of core.split(".")) {
    const digits = /^\d+/.exec(piece);
    if (!digits) return null;
    numbers.push(Number.parseInt(digits[0], 10));
  }
  return { core: numbers, label: label.length > 0 ? label.join("-") : null };
}

/** Whether the candidate is a newer version than the current one; an unreadable text never is. */
export function isNewerVersion(candidate: string, current: string): boolean {
  const a = readVersion(candidate);
  const b = readVersion(current);
  if (!a || !b) return false;
  for (let i = 0; i < Math.max(a.core.length, b.core.length); i++) {
    const difference = (a.core[i] ?? 0) - (b.core[i] ?? 0);
    if (difference !== 0) return difference > 0;
  }
  if (a.label === b.label) return false;
  if (a.label === null) return true;
  if (b.label === null) return false;
  return a.label > b.label;
}
