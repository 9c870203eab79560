// Failures of the page become small crash reports for the backend: the error's type name and the
// code locations of its stack, cleaned. Never the message, never a location outside our own code.
// The capture runs while the page is failing, so it must never throw, never report itself and
// never flood the backend.
import { api } from "@/lib/api/client";
import type { CrashFrame, FrontendCrashReport } from "@/lib/api/types";
import { useSettingsStore } from "@/stores/settings";

export const FRAME_LIMIT = 40;
export const REPORT_LIMIT = 3;
export const EARLY_QUEUE_LIMIT = 3;
const FILE_TEXT_LIMIT = 256;
const FUNCTION_TEXT_LIMIT = 128;
const SHORT_LOCATION_LIMIT = 64;

export const EXTERNAL = "<external>";
const ANONYMOUS = "<anonymous>";

// Chromium: "    at fn (http://host/assets/index.js:12:34)" or "    at http://host/assets/index.js:12:34".
const AT_FORM = /^\s*at\s+(?:(.+?)\s+\()?([^()]+):(\d+):(\d+)\)?\s*$/;
// WebKit: "fn@http://host/assets/index.js:12:34", the name possibly empty.
const AT_SIGN_FORM = /^([^@]*)@(.+):(\d+):(\d+)\s*$/;

/** A location as a report may carry it: our own script's path, a short name, or "<external>". */
export function cleanLocation(location: string, pageOrigin: string): string {
  let url: URL;
  try {
    url = new URL(location);
  } catch {
    if (location.startsWith("/")) return location;
    if (location.includes("://")) return EXTERNAL;
    return location.length <= SHORT_LOCATION_LIMIT ? location : EXTERNAL;
  }
  // An opaque origin ("null") is equal to nothing, not even another opaque one.
  return url.origin !== "null" && url.origin === pageOrigin ? url.pathname : EXTERNAL;
}

function frameOf(line: string, pageOrigin: string): CrashFrame | null {
  const match = AT_FORM.exec(line) ?? AT_SIGN_FORM.exec(line);
  if (!match) return null;
  const [, name = "", location, lineNumber] = match;
  const parsedLine = Number.parseInt(lineNumber, 10);
  return {
    file: cleanLocation(location.trim(), pageOrigin).slice(0, FILE_TEXT_LIMIT),
    line: Number.isFinite(parsedLine) ? parsedLine : 0,
    function: (name.trim() || ANONYMOUS).slice(0, FUNCTION_TEXT_LIMIT),
  };
}

// A Chromium stack starts with a header, the error's name and message, which may run over several
// lines and may even hold a line shaped like a frame; only the frames come after it.
const CHROMIUM_FRAME_LINE = /^\s*at\s/;

/** The part of a Chromium stack after the header that repeats the message on its first line. */
function withoutHeader(stack: string, message: string | undefined): string {
  if (!message) return stack;
  const at = stack.indexOf(message);
  if (at < 0 || stack.slice(0, at).includes("\n")) return stack;
  return stack.slice(at + message.length);
}

/**
 * A WebKit stack holds frames only. The frames of a Chromium stack are the run of "at" lines that
 * ends it: anything before that run is header, whatever it looks like.
 */
function frameLines(stack: string, message: string | undefined): string[] {
  const lines = stack.split("\n");
  if (!lines.some((line) => CHROMIUM_FRAME_LINE.test(line))) return lines.filter((line) => AT_SIGN_FORM.test(line));
  const body = withoutHeader(stack, message).split("\n");
  let first = body.length;
  while (first > 0 && (CHROMIUM_FRAME_LINE.test(body[first - 1]) || body[first - 1].trim() === "")) first -= 1;
  return body.slice(first).filter((line) => AT_FORM.test(line));
}

/** `message` is the error's own message: the header that repeats it is never read as frames. */
export function parseStack(stack: string | undefined, pageOrigin: string, message?: string): CrashFrame[] {
  const frames: CrashFrame[] = [];
  if (!stack) return frames;
  for (const line of frameLines(stack, message)) {
    if (frames.length >= FRAME_LIMIT) break;
    const frame = frameOf(line, pageOrigin);
    if (frame) frames.push(frame);
  }
  return frames;
}

export interface CrashCapture {
  install(): void;
  capture(error: unknown): void;
}

/** One capture per page; its counters live as long as the page. */
export function createCrashCapture(
  send: (report: FrontendCrashReport) => Promise<unknown> = api.crashReports.enqueue,
): CrashCapture {
  let installed = false;
  let running = false;
  let reportsSent = 0;
  const keysSeen = new Set<string>();
  const earlyQueue: FrontendCrashReport[] = [];
  let waitingForSettings = false;

  const reportingAllowed = () => {
    const settings = useSettingsStore.getState();
    return settings.crashReportingAvailable && settings.crashReportingEnabled;
  };

  // The backend's answer does not matter, and a failed send must not become another capture.
  const sendQuietly = (report: FrontendCrashReport) => {
    try {
      send(report).catch(() => undefined);
    } catch {
      // Nothing to do: the report is lost.
    }
  };

  const waitForSettings = () => {
    if (waitingForSettings) return;
    waitingForSettings = true;
    const unsubscribe = useSettingsStore.subscribe((settings) => {
      if (!settings.isLoaded) return;
      unsubscribe();
      const queued = earlyQueue.splice(0);
      if (reportingAllowed()) queued.forEach(sendQuietly);
    });
  };

  const submit = (report: FrontendCrashReport) => {
    if (!useSettingsStore.getState().isLoaded) {
      if (earlyQueue.length < EARLY_QUEUE_LIMIT) earlyQueue.push(report);
      waitForSettings();
      return;
    }
    if (reportingAllowed()) sendQuietly(report);
  };

  const captureUnguarded = (error: unknown) => {
    if (!(error instanceof Error) || reportsSent >= REPORT_LIMIT) return;
    const frames = parseStack(error.stack, window.location.origin, typeof error.message === "string" ? error.message : undefined);
    const top = frames[0];
    if (top?.file === EXTERNAL) return;
    const errorType = (error.name || "Error").slice(0, FUNCTION_TEXT_LIMIT);
    const key = `${errorType}|${top?.file ?? ""}:${top?.line ?? 0}`;
    if (keysSeen.has(key)) return;
    keysSeen.add(key);
    reportsSent += 1;
    submit({ error_type: errorType, frames });
  };

  const capture = (error: unknown) => {
    if (running) return;
    running = true;
    try {
      captureUnguarded(error);
    } catch {
      // The capture itself failed; it is never reported.
    } finally {
      running = false;
    }
  };

  const install = () => {
    if (installed) return;
    installed = true;
    window.addEventListener("error", (event) => capture(event.error));
    window.addEventListener("unhandledrejection", (event) => capture(event.reason));
  };

  return { install, capture };
}

const pageCapture = createCrashCapture();

export function installCrashCapture(): void {
  pageCapture.install();
}

export function captureError(error: unknown): void {
  pageCapture.capture(error);
}
