// Files the front end saves go through the web view's own download handling under a name the
// front end chooses; no platform save dialog is involved.
import type { UnlistenFn } from "@/lib/bridge";
import { isInShell, listenShell } from "@/lib/shell";

// A plain browser tells the page nothing about a download it started from a link, so the blob
// behind it is kept long enough for the browser to have read it.
const BROWSER_RELEASE_DELAY_MS = 60_000;

// Long enough for any real document name, short enough that the file system takes it with the
// suffixes the front end and the shell may still add.
const MAX_BASE_NAME_LENGTH = 180;

/**
 * Reduces a name that came from a document or the backend to a plain file name: only its last
 * path component, without control characters, without a leading dot and without "..", so it can
 * neither leave the download folder nor hide itself. Answers the fallback when nothing is left.
 */
export function safeBaseName(name: string, fallback = "download"): string {
  const lastComponent = name.split(/[/\\]/).pop() ?? "";
  const cleaned = lastComponent
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u001f\u007f-\u009f]/g, "")
    .replace(/\.{2,}/g, ".")
    .replace(/^[\s.]+/, "")
    .replace(/[\s.]+$/, "");
  return cleaned === "" ? fallback : shorten(cleaned);
}

function shorten(name: string): string {
  const chars = Array.from(name);
  if (chars.length <= MAX_BASE_NAME_LENGTH) return name;
  const dot = name.lastIndexOf(".");
  const extension = dot > 0 && name.length - dot <= 16 ? name.slice(dot) : "";
  const stem = Array.from(extension ? name.slice(0, dot) : name);
  return stem.slice(0, MAX_BASE_NAME_LENGTH - extension.length).join("") + extension;
}

/** "letter.final.docx" exported as pdf is saved as "letter.final_anonymized.pdf". */
export function anonymizedFileName(originalName: string | null | undefined, extension: string): string {
  const base = originalName ? safeBaseName(originalName, "") : "";
  if (base === "") return `document_anonymized.${extension}`;
  const dot = base.lastIndexOf(".");
  const stem = dot < 0 ? base : base.slice(0, dot);
  return `${stem}_anonymized.${extension}`;
}

/**
 * Saves the blob under the (reduced) file name. Inside the shell it settles when the shell reports
 * the file written (or rejects when it reports a failure), so that nobody is told of a file that
 * does not exist; a plain browser reports nothing back, so there it settles once the download is
 * handed over.
 */
export async function downloadBlob(blob: Blob, fileName: string): Promise<void> {
  const url = URL.createObjectURL(blob);
  const outcome = isInShell() ? await watchShellDownload(url) : null;
  try {
    clickDownloadLink(url, safeBaseName(fileName));
  } catch (error) {
    outcome?.stop();
    URL.revokeObjectURL(url);
    throw error;
  }
  if (!outcome) {
    setTimeout(() => URL.revokeObjectURL(url), BROWSER_RELEASE_DELAY_MS);
    return;
  }
  try {
    await outcome.settled;
  } finally {
    outcome.stop();
    URL.revokeObjectURL(url);
  }
}

function clickDownloadLink(url: string, name: string): void {
  const anchor = document.createElement("a");
  anchor.href = url;
  anchor.download = name;
  anchor.rel = "noopener";
  document.body.appendChild(anchor);
  try {
    anchor.click();
  } finally {
    anchor.remove();
  }
}

// The shell names the download by the address the page gave it.
interface ShellDownloadEvent {
  url: string;
  name?: string;
  error?: string;
}

// A download of a blob in memory takes moments; a silence this long means it never started.
const SHELL_DOWNLOAD_BOUND_MS = 120_000;

/** Listens for the shell's word on this download before it starts; null when the shell cannot tell. */
async function watchShellDownload(url: string): Promise<{ settled: Promise<void>; stop: () => void } | null> {
  let resolve!: () => void;
  let reject!: (error: Error) => void;
  const settled = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  const unlisten: UnlistenFn[] = [];
  try {
    unlisten.push(await listenShell<ShellDownloadEvent>("download-finished", (e) => e.payload?.url === url && resolve()));
    unlisten.push(
      await listenShell<ShellDownloadEvent>("download-failed", (e) => {
        if (e.payload?.url === url) reject(new Error(e.payload.error ?? "download failed"));
      }),
    );
  } catch {
    for (const stop of unlisten) stop();
    return null;
  }
  const timer = setTimeout(() => reject(new Error("the download did not finish")), SHELL_DOWNLOAD_BOUND_MS);
  return {
    settled,
    stop: () => {
      clearTimeout(timer);
      for (const stop of unlisten) stop();
    },
  };
}

export function downloadText(text: string, fileName: string): Promise<void> {
  return downloadBlob(new Blob([text], { type: "text/plain;charset=utf-8" }), fileName);
}

/** Decodes standard base64 (a malformed text rejects) and saves the bytes as the given type. */
export async function downloadBase64(base64: string, mimeType: string, fileName: string): Promise<void> {
  const binary = atob(base64);
  const bytes = Uint8Array.from(binary, (char) => char.charCodeAt(0));
  await downloadBlob(new Blob([bytes], { type: mimeType }), fileName);
}
