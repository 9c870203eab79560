import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FrontendCrashReport } from "@/lib/api/types";
import { useSettingsStore } from "@/stores/settings";
import { resetStores } from "@/test/resetStores";
import { cleanLocation, createCrashCapture, EXTERNAL, FRAME_LIMIT, parseStack, type CrashCapture, type StackOwner } from "./capture";

const ORIGIN = "http://localhost:3000";

describe("parseStack", () => {
  it("reads the frames of Chromium and WebKit stacks and skips other lines", () => {
    const chromium = [
      "TypeError: Cannot read properties of undefined (reading 'Herr Müller')",
      "    at renderRow (http://localhost:3000/assets/index-abc.js:12:345)",
      "    at http://localhost:3000/assets/index-abc.js:7:8",
      "    at new Foo (https://cdn.elsewhere.test/lib.js:1:2)",
      "    at async Promise.all (index 0)",
      "    at Array.forEach (<anonymous>)",
    ].join("\n");
    expect(parseStack(chromium, ORIGIN)).toEqual([
      { file: "/assets/index-abc.js", line: 12, function: "renderRow" },
      { file: "/assets/index-abc.js", line: 7, function: "<anonymous>" },
      { file: EXTERNAL, line: 0, function: "<anonymous>" },
    ]);

    const webkit = [
      "renderRow@http://localhost:3000/assets/index-abc.js:12:345",
      "@http://localhost:3000/assets/index-abc.js:7:8",
      "forEach@[native code]",
      "global code@http://localhost:3000/assets/index-abc.js?v=secret#frag:1:10",
    ].join("\n");
    expect(parseStack(webkit, ORIGIN)).toEqual([
      { file: "/assets/index-abc.js", line: 12, function: "renderRow" },
      { file: "/assets/index-abc.js", line: 7, function: "<anonymous>" },
      { file: "/assets/index-abc.js", line: 1, function: "global code" },
    ]);
  });

  // Chromium puts the message first; none of it may become a frame, whatever its shape.
  const MESSAGE_FRAME = `    at Erika Musterfrau (${ORIGIN}/assets/index-abc.js:9:9)`;
  it.each<[string, string, string]>([
    ["a message ending in numbers with an at-sign", "Termin mit Max Mustermann max@mustermann.de um 10:30:45", "Error"],
    ["a message line shaped like a frame", `Konto von Max\n${MESSAGE_FRAME}`, "TypeError"],
    ["a message whose last line is shaped like a frame", `Konto\n${MESSAGE_FRAME}`, "Error"],
    ["a message that is only a frame", MESSAGE_FRAME.trim(), "RangeError"],
  ])("keeps no part of %s in a Chromium stack", (_, message, name) => {
    const stack = `${name}: ${message}\n    at saveCustomer (${ORIGIN}/assets/index-abc.js:40:2)\n    at Array.forEach (<anonymous>)`;
    const expected = [{ file: "/assets/index-abc.js", line: 40, function: "saveCustomer" }];
    expect(parseStack(stack, ORIGIN, { names: [name], message })).toEqual(expected);
    // Without the message at hand only the run of frames at the end counts.
    if (!message.endsWith(")")) expect(parseStack(stack, ORIGIN)).toEqual(expected);
  });

  // The shapes in which the message reached a report before: whatever the engine wrote, the frames
  // hold our own code's locations and the placeholder, never a word of the message.
  const OURS = { file: "/assets/index-abc.js", line: 40, function: "saveCustomer" };
  const OUTSIDE = { file: EXTERNAL, line: 0, function: "<anonymous>" };
  const SECRET = "Termin Max Mustermann max@mustermann.de um 10:30:45";
  it.each<[string, string, StackOwner, object[]]>([
    ["Chromium without frames (Error.stackTraceLimit = 0)", `TypeError: ${SECRET}`, { names: ["TypeError"], message: SECRET }, []],
    ["Chromium without frames, its message replaced since", `TypeError: ${SECRET}`, { names: ["TypeError"], message: "x" }, []],
    ["Chromium without frames, the error renamed since", `TypeError: ${SECRET}`, { names: ["Renamed", "TypeError"], message: "" }, []],
    [
      "Chromium, the message replaced after the error was made, its last line shaped like a frame",
      `Error: Konto\n    at Max Mustermann (IBAN DE89 3704 0044:5:6)\n    at saveCustomer (${ORIGIN}/assets/index-abc.js:40:2)`,
      { names: ["Error"], message: "Später ersetzt" },
      [OUTSIDE, OURS],
    ],
    [
      "Chromium, a frame-shaped message line naming a page of our origin",
      `Error: Konto\n    at Max Mustermann (${ORIGIN}/Max-Mustermann:3704:44)\n    at saveCustomer (${ORIGIN}/assets/index-abc.js:40:2)`,
      { names: ["Error"] },
      [OUTSIDE, OURS],
    ],
    [
      "WebKit, fn@url:line:col",
      `saveCustomer@${ORIGIN}/assets/index-abc.js:40:2\n@${ORIGIN}/assets/index-abc.js:7:8`,
      { names: ["Error"], message: SECRET },
      [OURS, { file: "/assets/index-abc.js", line: 7, function: "<anonymous>" }],
    ],
    [
      "WebKit with a header written into it",
      `TypeError: ${SECRET}\nsaveCustomer@${ORIGIN}/assets/index-abc.js:40:2`,
      { names: ["TypeError"] },
      [OURS],
    ],
    [
      "WebKit, a message line shaped like a frame",
      `Max Mustermann@IBAN DE89 3704 0044:5:6\nsaveCustomer@${ORIGIN}/assets/index-abc.js:40:2`,
      { names: ["Error"] },
      [OUTSIDE, OURS],
    ],
  ])("%s", (_, stack, owner, frames) => {
    const parsed = parseStack(stack, ORIGIN, owner);
    expect(parsed).toEqual(frames);
    for (const word of ["Termin", "Mustermann", "mustermann", "10:30", "Konto", "IBAN", "DE89", "3704", "0044"]) {
      expect(JSON.stringify(parsed)).not.toContain(word);
    }
  });

  it("reads a WebKit stack whole even when the message appears in it", () => {
    const webkit = `a@${ORIGIN}/assets/index-abc.js:1:1\nb@${ORIGIN}/assets/index-abc.js:2:1`;
    expect(parseStack(webkit, ORIGIN, { names: ["Error"], message: "a" })).toEqual([
      { file: "/assets/index-abc.js", line: 1, function: "a" },
      { file: "/assets/index-abc.js", line: 2, function: "b" },
    ]);
  });

  it("keeps at most the frame limit and cuts long names", () => {
    const stack = Array.from({ length: 100 }, (_, i) => `    at f${i} (${ORIGIN}/a.js:${i + 1}:1)`).join("\n");
    const frames = parseStack(stack, ORIGIN);
    expect(frames).toHaveLength(FRAME_LIMIT);
    expect(frames.at(-1)).toEqual({ file: "/a.js", line: 40, function: "f39" });

    const [long] = parseStack(`${"x".repeat(300)}@${ORIGIN}/${"p".repeat(300)}.js:1:1`, ORIGIN);
    expect(long.function).toHaveLength(128);
    expect(long.file).toHaveLength(256);
  });

  it("gives no frames for no stack", () => {
    expect(parseStack(undefined, ORIGIN)).toEqual([]);
    expect(parseStack("", ORIGIN)).toEqual([]);
  });
});

describe("cleanLocation", () => {
  it.each([
    ["http://localhost:3000/assets/index.js?q=1", "/assets/index.js"],
    ["http://localhost:3001/assets/index.js", EXTERNAL],
    ["https://evil.test/x.js", EXTERNAL],
    ["blob:null/5f2d", EXTERNAL],
    ["http://localhost:3000/src/main.tsx?t=1", "/src/main.tsx"],
    ["http://localhost:3000/", EXTERNAL],
    ["http://localhost:3000/Max-Mustermann", EXTERNAL],
    ["/home/user/app.js", EXTERNAL],
    ["webpack-internal:///./src/x.ts", EXTERNAL],
    ["eval code", EXTERNAL],
    ["<anonymous>", EXTERNAL],
    ["IBAN DE89 3704 0044", EXTERNAL],
  ])("%s", (location, cleaned) => {
    expect(cleanLocation(location, ORIGIN)).toBe(cleaned);
  });
});

function ownError(name: string, line: number, message = "Sehr geehrter Herr Müller, IBAN DE89 3704"): Error {
  const error = new Error(message);
  error.name = name;
  error.stack = `${name}: ${message}\n    at handler (${window.location.origin}/assets/index.js:${line}:5)`;
  return error;
}

describe("the capture", () => {
  let sent: FrontendCrashReport[];
  let capture: CrashCapture;

  beforeEach(() => {
    resetStores();
    sent = [];
    capture = createCrashCapture(async (report) => void sent.push(report));
  });
  afterEach(() => vi.restoreAllMocks());

  const allowReporting = (enabled = true) =>
    useSettingsStore.setState({ isLoaded: true, crashReportingAvailable: true, crashReportingEnabled: enabled });

  it("sends the type and frames only, once per distinct error, at most three per page", () => {
    allowReporting();
    for (let i = 0; i < 10; i++) capture.capture(ownError("TypeError", 12));
    capture.capture(ownError("RangeError", 12));
    capture.capture(ownError("TypeError", 13));
    capture.capture(ownError("SyntaxError", 14));
    expect(sent).toEqual([
      { error_type: "TypeError", frames: [{ file: "/assets/index.js", line: 12, function: "handler" }] },
      { error_type: "RangeError", frames: [{ file: "/assets/index.js", line: 12, function: "handler" }] },
      { error_type: "TypeError", frames: [{ file: "/assets/index.js", line: 13, function: "handler" }] },
    ]);
    expect(JSON.stringify(sent)).not.toContain("Müller");
  });

  it("ignores what is not an error and errors that start outside our code", () => {
    allowReporting();
    const foreign = new Error("x");
    foreign.stack = "Error: x\n    at f (https://other.test/lib.js:1:1)\n    at g (/assets/index.js:2:2)";
    for (const value of ["a text", { name: "TypeError", stack: "" }, null, undefined, 42, foreign]) capture.capture(value);
    expect(sent).toEqual([]);
    const unnamed = new Error("x");
    unnamed.name = "";
    unnamed.stack = undefined;
    capture.capture(unnamed);
    expect(sent).toEqual([{ error_type: "Error", frames: [] }]);
  });

  it("drops everything while reporting is off", () => {
    allowReporting(false);
    capture.capture(ownError("TypeError", 1));
    useSettingsStore.setState({ crashReportingEnabled: true, crashReportingAvailable: false });
    capture.capture(ownError("TypeError", 2));
    expect(sent).toEqual([]);
  });

  it("holds up to three reports until the settings are loaded, then sends or drops them", () => {
    for (const line of [1, 2]) capture.capture(ownError("TypeError", line));
    expect(sent).toEqual([]);
    allowReporting();
    expect(sent.map((report) => report.frames[0].line)).toEqual([1, 2]);

    resetStores();
    const later = createCrashCapture(async (report) => void sent.push(report));
    sent = [];
    for (const line of [1, 2, 3]) later.capture(ownError("TypeError", line));
    useSettingsStore.setState({ isLoaded: true, crashReportingAvailable: true, crashReportingEnabled: false });
    expect(sent).toEqual([]);
  });

  it("never throws and never reports its own failures", () => {
    allowReporting();
    const failing = createCrashCapture(() => {
      throw new Error("send broke");
    });
    expect(() => failing.capture(ownError("TypeError", 1))).not.toThrow();
    const rejecting = createCrashCapture(() => Promise.reject(new Error("offline")));
    expect(() => rejecting.capture(ownError("TypeError", 1))).not.toThrow();

    const hostile = new Error("x");
    Object.defineProperty(hostile, "stack", {
      get() {
        capture.capture(ownError("ReentrantError", 9));
        throw new Error("stack broke");
      },
    });
    expect(() => capture.capture(hostile)).not.toThrow();
    expect(sent).toEqual([]);
  });

  it("listens for uncaught errors and unhandled rejections, installed once", () => {
    allowReporting();
    const adding = vi.spyOn(window, "addEventListener");
    capture.install();
    capture.install();
    expect(adding.mock.calls.map(([type]) => type)).toEqual(["error", "unhandledrejection"]);
    const [[, onError], [, onRejection]] = adding.mock.calls as unknown as [string, (event: unknown) => void][];
    onError({ error: ownError("TypeError", 5) });
    onRejection({ reason: ownError("RangeError", 6) });
    onRejection({ reason: "just a text" });
    expect(sent.map((report) => report.error_type)).toEqual(["TypeError", "RangeError"]);
  });
});
