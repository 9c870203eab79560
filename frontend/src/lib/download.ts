// Files the front end saves go through the web view's own download handling under a name the
// front end chooses; no platform save dialog is involved.
import type { UnlistenFn } from "@/lib/bridge";
import { isInShell, listenShell } from "@/lib/shell";

// A plain browser tells the page nothing about a download it started from a link, so the blob
// behind it is kept long enough for the browser to have read it.
const BROWSER_RELEASE_DELAY_MS = 60_000;

// Linux takes 255 bytes of UTF-8 per name, not 255 characters: an umlaut takes two, a CJK character
// three. While the file arrives the web view writes it under the name plus ".wkdownload", and the
// shell adds " (9999)" at most to a name already taken in the folder; the rest is ours.
export const MAX_FILE_NAME_BYTES = 255 - ".wkdownload".length - " (9999)".length;

// What the front end and the backend put between a stem and its extension. Shortening a name cuts
// the stem before it, never the suffix, so a copy is never saved under its original's name.
const NAME_SUFFIXES = ["_anonymized", "_restored", "_mapping", "_destruction-certificate"];

// An extension is short; a "." further in front belongs to the stem ("v2.1 final").
const MAX_EXTENSION_BYTES = 16;

const utf8 = new TextEncoder();

export function utf8Length(text: string): number {
  return utf8.encode(text).length;
}

/** Whole characters as a reader sees them, so a cut never parts a letter from its accent. */
function characters(text: string): string[] {
  if (typeof Intl !== "undefined" && "Segmenter" in Intl) {
    return Array.from(new Intl.Segmenter(undefined, { granularity: "grapheme" }).segment(text), (part) => part.segment);
  }
  return Array.from(text);
}

/** The longest start of the text, in whole characters, that takes at most `budget` bytes. */
function cutToBytes(text: string, budget: number): string {
  if (utf8Length(text) <= budget) return text;
  let kept = "";
  let used = 0;
  for (const character of characters(text)) {
    used += utf8Length(character);
    if (used > budget) break;
    kept += character;
  }
  return kept;
}

/** The stem, shortened as far as needed, followed by the whole tail (a suffix and an extension). */
export function fitFileName(stem: string, tail: string): string {
  return cutToBytes(stem, MAX_FILE_NAME_BYTES - utf8Length(tail)) + tail;
}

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

/** A name too long for the file system loses the end of its stem; suffix and extension stay. */
function shorten(name: string): string {
  if (utf8Length(name) <= MAX_FILE_NAME_BYTES) return name;
  const dot = name.lastIndexOf(".");
  const extension = dot > 0 && utf8Length(name.slice(dot)) <= MAX_EXTENSION_BYTES ? name.slice(dot) : "";
  const stem = name.slice(0, name.length - extension.length);
  const suffix = NAME_SUFFIXES.find((candidate) => stem.endsWith(candidate) && stem.length > candidate.length) ?? "";
  return fitFileName(stem.slice(0, stem.length - suffix.length), suffix + extension);
}

/**
 * The stem, unless it names nothing: empty, or only blanks, dots, underscores and dashes would
 * leave a file called after its suffix alone ("_mapping.json"), so the fallback names it instead.
 */
export function stemOr(stem: string, fallback: string): string {
  return /[^\s._-]/u.test(stem) ? stem : fallback;
}

/** A project's name as a file name's stem: runs of path and drive separators become one "_". */
export function projectFileStem(projectName: string | null | undefined, projectId: string): string {
  return stemOr((projectName ?? "").replace(/[/\\:]+/g, "_"), projectId);
}

/** "letter.final.docx" exported as pdf is saved as "letter.final_anonymized.pdf". */
export function anonymizedFileName(originalName: string | null | undefined, extension: string): string {
  const base = originalName ? safeBaseName(originalName, "") : "";
  const dot = base.lastIndexOf(".");
  const stem = dot < 0 ? base : base.slice(0, dot);
  return fitFileName(stemOr(stem, "document"), `_anonymized.${extension}`);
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
