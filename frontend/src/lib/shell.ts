// Everything the front end asks of the shell or the platform. Each operation has a defined
// behaviour in a plain browser, so the rest of the front end need not test for the shell.
import { toast } from "sonner";
import i18n from "@/i18n";
import { setApiToken, setBackendPort } from "@/lib/api/connection";
import { isInShell, shellBridge, type ShellEvent, type UnlistenFn } from "@/lib/bridge";
import { safeDownloadUrl } from "@/lib/hosts";

export { isInShell };

const FALLBACK_PORT = 8000;
const FALLBACK_VERSION = "1.0.3";

export const EXTENSION_MIME_MAP: Record<string, string> = {
  pdf: "application/pdf",
  docx: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  txt: "text/plain",
  csv: "text/csv",
  rtf: "application/rtf",
  odt: "application/vnd.oasis.opendocument.text",
  xlsx: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  eml: "message/rfc822",
  msg: "application/vnd.ms-outlook",
};

export const DATA_FOLDER_DISPLAY = "~/.quelda";
export const LOGS_FOLDER_DISPLAY = "~/.quelda/logs";

export interface UpdateManifest {
  version: string;
  url: string;
  notes: string | null;
}

export interface NativeUpdateSummary {
  version: string;
  notes: string | null;
}

export interface UpdateDownloadProgress {
  downloaded: number;
  total: number | null;
}

/** Calls a shell command; outside the shell it fails like a command the shell does not know. */
export function invokeShell<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  const bridge = shellBridge();
  if (!bridge) return Promise.reject(new Error(`no shell for ${command}`));
  return bridge.invoke<T>(command, args);
}

export function listenShell<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn> {
  const bridge = shellBridge();
  if (!bridge) return Promise.reject(new Error(`no shell for ${event}`));
  return bridge.listen<T>(event, handler);
}

export function mimeTypeFor(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  const extension = dot < 0 ? "" : fileName.slice(dot + 1).toLowerCase();
  return Object.hasOwn(EXTENSION_MIME_MAP, extension) ? EXTENSION_MIME_MAP[extension] : "application/octet-stream";
}

export async function initBackendConnection(): Promise<void> {
  if (!isInShell()) return;
  try {
    setBackendPort(await invokeShell<number>("get_backend_port"));
  } catch (error) {
    console.error("[platform] Failed to get backend port:", error);
    setBackendPort(FALLBACK_PORT);
    return;
  }
  try {
    setApiToken(await invokeShell<string>("get_api_token"));
  } catch {
    setApiToken(undefined);
  }
}

/**
 * Whether the app's first start is still under way, as the shell keeps it across runs: the page's
 * own storage cannot tell, since it is kept per origin (the origin moves when the shell must serve
 * the page on another port) and holds a language from the first load on. Null outside the shell or
 * when the shell does not answer.
 */
export async function isFirstStart(): Promise<boolean | null> {
  if (!isInShell()) return null;
  try {
    return await invokeShell<boolean>("is_first_start");
  } catch {
    return null;
  }
}

/** Tells the shell that the first start's language is settled; a failure leaves the first start on. */
export async function endFirstStart(): Promise<void> {
  if (isInShell()) await invokeShell("end_first_start");
}

export function sendBootBeacon(): void {
  if (isInShell()) invokeShell("frontend_booted").catch(() => undefined);
}

/** What is known of a file before its bytes are read. */
export interface FileFacts {
  name: string;
  type: string;
  size: number;
}

/** Decides from the facts whether a file's bytes are worth reading. */
export type FileAdmission = (facts: FileFacts) => boolean;

/** The file the user chose; `admit` may turn it down before its bytes cross into the page. */
export function pickFile(accept: string, admit?: FileAdmission): Promise<File | null> {
  return isInShell() ? pickFileFromDialog(accept, admit) : pickFileFromInput(accept);
}

async function pickFileFromDialog(accept: string, admit?: FileAdmission): Promise<File | null> {
  const extensions = accept
    .split(",")
    .map((part) => part.trim().replace(".", ""))
    .filter((part) => part !== "");
  try {
    const chosen = await invokeShell<string | { path: string } | null>("plugin:dialog|open", {
      filters: [{ name: i18n.t("upload.fileDialogFilter"), extensions }],
    });
    if (chosen == null) return null;
    return await readPathAsFile(typeof chosen === "string" ? chosen : chosen.path, admit);
  } catch (error) {
    // What the platform said is for the console; the person is told in their language.
    console.error("[pickFile] FAILED:", error);
    toast.error(i18n.t("upload.fileDialogError"));
    return null;
  }
}

/** The last component of a path, "/" or "\\" separated. */
export function fileNameOfPath(path: string): string {
  return path.split(/[/\\]/).pop() || "document";
}

/**
 * Reads a file the user chose or dropped, named after the path and typed from its extension. Its
 * size comes first from the file's metadata, so that a file `admit` refuses is never read whole.
 * Gives null when refused; a failed read rejects.
 */
export async function readPathAsFile(path: string, admit?: FileAdmission): Promise<File | null> {
  const name = fileNameOfPath(path);
  const type = mimeTypeFor(name);
  if (admit) {
    const { size } = await invokeShell<{ size: number }>("plugin:fs|stat", { path });
    if (!admit({ name, type, size })) return null;
  }
  const bytes = fileBytes(await invokeShell<number[] | string>("plugin:fs|read_file", { path }));
  return new File([bytes], name, { type });
}

/** The file's bytes travel as a list of byte values or, for large files, as base64 text. */
function fileBytes(answer: number[] | string): Uint8Array<ArrayBuffer> {
  if (typeof answer !== "string") return new Uint8Array(answer);
  const binary = atob(answer);
  return Uint8Array.from(binary, (char) => char.charCodeAt(0));
}

function pickFileFromInput(accept: string): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = accept;
    input.style.display = "none";
    const finish = (file: File | null) => {
      input.remove();
      resolve(file);
    };
    input.addEventListener("change", () => finish(input.files?.[0] ?? null));
    input.addEventListener("cancel", () => finish(null));
    document.body.appendChild(input);
    input.click();
  });
}

export async function copyText(text: string): Promise<void> {
  if (isInShell()) {
    try {
      await invokeShell("plugin:clipboard-manager|write_text", { text });
      return;
    } catch {
      // Fall through to the browser's clipboard.
    }
  }
  await navigator.clipboard.writeText(text);
}

export async function confirmDialog(message: string): Promise<boolean> {
  if (isInShell()) {
    try {
      return await invokeShell<boolean>("plugin:dialog|confirm", { message, title: "Quelda", kind: "warning" });
    } catch {
      // Fall back to the browser's own question.
    }
  }
  return window.confirm(message);
}

export async function openExternal(url: string): Promise<void> {
  if (isInShell()) {
    try {
      await invokeShell("plugin:opener|open_url", { url });
      return;
    } catch {
      // Fall back to a browser window.
    }
  }
  window.open(url, "_blank");
}

let appVersion: Promise<string> | undefined;

/** Asks the platform once per page; every caller shares the first answer. */
export function getAppVersion(): Promise<string> {
  appVersion ??= isInShell()
    ? invokeShell<string>("plugin:app|version").catch(() => FALLBACK_VERSION)
    : Promise.resolve(FALLBACK_VERSION);
  return appVersion;
}

export async function checkManifestUpdate(): Promise<UpdateManifest | null> {
  if (!isInShell()) return null;
  try {
    const manifest = await invokeShell<UpdateManifest | null>("check_for_update");
    return manifest == null ? null : { ...manifest, url: safeDownloadUrl(manifest.url) };
  } catch {
    return null;
  }
}

export async function checkNativeUpdate(): Promise<NativeUpdateSummary | null> {
  if (!isInShell()) return null;
  return (await invokeShell<NativeUpdateSummary | null | undefined>("check_native_update")) ?? null;
}

export async function installNativeUpdate(onProgress: (downloaded: number, total: number | null) => void): Promise<void> {
  const unlisten = await listenShell<UpdateDownloadProgress>("update-download-progress", ({ payload }) =>
    onProgress(payload.downloaded, payload.total ?? null),
  );
  try {
    await invokeShell("install_native_update");
  } finally {
    unlisten();
  }
}

export async function onBackendDied(callback: () => void): Promise<UnlistenFn> {
  if (!isInShell()) return () => undefined;
  try {
    return await listenShell("backend-died", () => callback());
  } catch {
    return () => undefined;
  }
}

export async function relaunchApp(): Promise<void> {
  if (isInShell()) {
    try {
      await invokeShell("plugin:process|restart");
      return;
    } catch {
      // Fall back to a reload.
    }
  }
  window.location.reload();
}

async function openHomeSubfolder(parts: string[]): Promise<boolean> {
  if (!isInShell()) return false;
  try {
    const home = await invokeShell<string>("plugin:path|resolve_directory", { directory: "home" });
    const path = await invokeShell<string>("plugin:path|join", { paths: [home, ...parts] });
    await invokeShell("plugin:opener|open_path", { path });
    return true;
  } catch {
    return false;
  }
}

export function openLogsFolder(): Promise<boolean> {
  return openHomeSubfolder([".quelda", "logs"]);
}

export function openDataFolder(): Promise<boolean> {
  return openHomeSubfolder([".quelda"]);
}
