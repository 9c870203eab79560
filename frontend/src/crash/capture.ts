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

export const EXTERNAL = "<external>";
const ANONYMOUS = "<anonymous>";

// Chromium: "    at fn (http://host/assets/index.js:12:34)" or "    at http://host/assets/index.js:12:34".
const AT_FORM = /^\s*at\s+(?:(.+?)\s+\()?([^()]+):(\d+):(\d+)\)?\s*$/;
// WebKit: "fn@http://host/assets/index.js:12:34", the name possibly empty.
const AT_SIGN_FORM = /^([^@]*)@(.+):(\d+):(\d+)\s*$/;

// What the app's own code is loaded from: the bundle's scripts, and the modules the dev server hands out.
const SCRIPT_PATH = /\.(?:m?js|jsx|tsx?)$/i;

/** The path of one of the app's own scripts, or "<external>" for any other location. */
export function cleanLocation(location: string, pageOrigin: string): string {
  let url: URL;
  try {
    url = new URL(location);
  } catch {
    return EXTERNAL;
  }
  // An opaque origin ("null") is equal to nothing, not even another opaque one.
  const ours = url.origin !== "null" && url.origin === pageOrigin && SCRIPT_PATH.test(url.pathname);
  return ours ? url.pathname : EXTERNAL;
}

// A line of the message can have a frame's shape, so a frame outside our scripts keeps nothing
// it was written with: not its name, not its numbers.
const OUTSIDE_FRAME: CrashFrame = { file: EXTERNAL, line: 0, function: ANONYMOUS };

function frameOf(line: string, pageOrigin: string): CrashFrame | null {
  const match = AT_FORM.exec(line) ?? AT_SIGN_FORM.exec(line);
  if (!match) return null;
  const [, name = "", location, lineNumber] = match;
  const file = cleanLocation(location.trim(), pageOrigin).slice(0, FILE_TEXT_LIMIT);
  if (file === EXTERNAL) return { ...OUTSIDE_FRAME };
  const parsedLine = Number.parseInt(lineNumber, 10);
  return {
    file,
    line: Number.isFinite(parsedLine) ? parsedLine : 0,
    function: (name.trim() || ANONYMOUS).slice(0, FUNCTION_TEXT_LIMIT),
  };
}

// A Chromium stack starts with a header, the error's name and message, which may run over several
// lines and may even hold a line shaped like a frame; only the frames come after it.
const CHROMIUM_FRAME_LINE = /^\s*at\s/;

/** What the stack's text says of the error it belongs to. */
export interface StackOwner {
  /** The names the error goes by: its own and its kind's (a header may carry either). */
  names: string[];
  /** The message as the error holds it now; the header may still carry an older one. */
  message?: string;
}

/** The stack without a first line that begins with the error's name and a colon. */
function withoutNamedLine(stack: string, names: string[]): string {
  const firstEnd = stack.indexOf("\n");
  const first = firstEnd < 0 ? stack : stack.slice(0, firstEnd);
  if (!names.some((name) => name !== "" && first.startsWith(`${name}:`))) return stack;
  return firstEnd < 0 ? "" : stack.slice(firstEnd + 1);
}

/**
 * A Chromium stack without its header: from a first line that repeats the message, up to the
 * message's end however many lines that is; else the first line when it names the error.
 */
function withoutHeader(stack: string, owner: StackOwner): string {
  const { message } = owner;
  const at = message ? stack.indexOf(message) : -1;
  if (message && at >= 0 && !stack.slice(0, at).includes("\n")) return stack.slice(at + message.length);
  return withoutNamedLine(stack, owner.names);
}

/**
 * A WebKit stack holds frames only, unless something wrote a header into it. The frames of a
 * Chromium stack are the run of "at" lines that ends it: anything before that run is header,
 * whatever it looks like.
 */
function frameLines(stack: string, owner: StackOwner): string[] {
  if (!stack.split("\n").some((line) => CHROMIUM_FRAME_LINE.test(line))) {
    return withoutNamedLine(stack, owner.names)
      .split("\n")
      .filter((line) => AT_SIGN_FORM.test(line));
  }
  const lines = withoutHeader(stack, owner).split("\n");
  let first = lines.length;
  while (first > 0 && (CHROMIUM_FRAME_LINE.test(lines[first - 1]) || lines[first - 1].trim() === "")) first -= 1;
  return lines.slice(first).filter((line) => AT_FORM.test(line));
}

/** `owner` tells the error's header apart from its frames: none of the header is read as frames. */
export function parseStack(stack: string | undefined, pageOrigin: string, owner: StackOwner = { names: [] }): CrashFrame[] {
  const frames: CrashFrame[] = [];
  if (!stack) return frames;
  for (const line of frameLines(stack, owner)) {
    if (frames.length >= FRAME_LIMIT) break;
    const frame = frameOf(line, pageOrigin);
    if (frame) frames.push(frame);
  }
  return frames;
}

function ownerOf(error: Error): StackOwner {
  const kind: unknown = Object.getPrototypeOf(error)?.name;
  return {
    names: [error.name, kind].filter((name): name is string => typeof name === "string"),
    message: typeof error.message === "string" ? error.message : undefined,
  };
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
    const frames = parseStack(error.stack, window.location.origin, ownerOf(error));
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
