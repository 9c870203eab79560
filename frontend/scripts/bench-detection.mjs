#!/usr/bin/env node
// Streamed detection figures on a one-page letter and on a 1 MB document with about 20,000
// detections, and on half a megabyte of the same records with line breaks and on one line, each
// in a page of its own, printed side by side with their ratio: from the first
// streamed batch to the first highlight and to the completed review, the longest main-thread task
// and the longest gap between frames while the stream ingests, and the heap after completion.
// `--docs megabyte` measures one document only (letter, megabyte, lines, oneLine).
// Run by hand, after `npm run build`:
//   node scripts/bench-detection.mjs            in Debian's Chromium against the stand-in
//   node scripts/bench-detection.mjs --shell    in the real shell window (needs QUELDA_SHELL_BIN,
//                                               QUELDA_BACKEND_BIN and an X display, e.g. xvfb-run)
// With --event-delay=MS the stand-in paces its events (a test build of it is needed: set
// QUELDA_STANDIN_BACKEND to build-test/backend/quelda-backend for Chromium), as a backend that
// detects while it streams would; without it the whole stream arrives at once.
// WebKit has no long-task entries: there the frame gaps stand for the longest task, and the heap
// is the resident memory of the web process.
import { readFile, readdir, writeFile } from "node:fs/promises";
import { BENCH_DOCUMENTS, chosenDocuments, comparison, openChromium, openShell, pageScript } from "./benchPages.mjs";

// Runs in the page as a plain script (serialised), in Chromium and in the shell's web view, with
// now(), frame() and until() from pageScript in its scope.
function probe() {
  const button = (text) => [...document.querySelectorAll("button")].find((b) => (b.textContent ?? "").trim() === text && !b.disabled);
  const stats = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
    return { n: sorted.length, median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] ?? 0 };
  };

  // The stage events that come before the first batch take a few hundred bytes.
  const PEEK_BYTES = 64 * 1024;

  /** Wraps fetch so that the detection stream reports when its first batch and its last byte arrive. */
  function watchStream() {
    const seen = { firstChunk: null, firstBatch: null, lastByte: null };
    const original = window.fetch;
    window.fetch = async (...args) => {
      const response = await original(...args);
      const url = String(args[0] instanceof Request ? args[0].url : args[0]);
      if (!/\/detect(\?|$)/.test(url) || !response.body) return response;
      // Only the chunks up to the first batch are looked at, and of each only its start (a stream
      // that arrives at once is one chunk of megabytes), so that watching costs the page little.
      const decoder = new TextDecoder();
      let tail = "";
      const body = response.body.pipeThrough(
        new TransformStream({
          transform(chunk, controller) {
            seen.firstChunk ??= now();
            if (seen.firstBatch === null) {
              const text = tail + decoder.decode(chunk.subarray(0, PEEK_BYTES));
              if (text.includes("event: detections_batch")) seen.firstBatch = now();
              tail = text.slice(-30);
            }
            seen.lastByte = now();
            controller.enqueue(chunk);
          },
        }),
      );
      return new Response(body, { status: response.status, statusText: response.statusText, headers: response.headers });
    };
    return { seen, stop: () => (window.fetch = original) };
  }

  // A callback shorter than this is left out of a late frame's account.
  const NOTED_CALLBACK_MS = 3;

  /**
   * While watched, the page's frame, timer and resize-observer callbacks that take a while, each
   * with what it set off: its time runs to a microtask queued once it has returned, so a store
   * write also counts React's render and commit that it brings about in the microtasks after it.
   * Who wrote a late frame (the run's write of its batches within a frame or from its stand-in
   * timer, the text window, the staged blocks) is then told by the callback's source.
   */
  function watchCallbacks() {
    const noted = [];
    const source = (callback) => String(callback).replace(/\s+/g, " ").slice(0, 60);
    const timed = (kind, callback) =>
      function (...args) {
        const start = now();
        try {
          return callback.apply(this, args);
        } finally {
          queueMicrotask(() => {
            const took = now() - start;
            if (took >= NOTED_CALLBACK_MS) noted.push({ kind, start, took, source: source(callback) });
          });
        }
      };
    const originals = { requestAnimationFrame: window.requestAnimationFrame, setTimeout: window.setTimeout, ResizeObserver: window.ResizeObserver };
    window.requestAnimationFrame = (callback) => originals.requestAnimationFrame.call(window, timed("frame", callback));
    window.setTimeout = (callback, ...rest) => originals.setTimeout.call(window, typeof callback === "function" ? timed("timer", callback) : callback, ...rest);
    window.ResizeObserver = class extends originals.ResizeObserver {
      constructor(callback) {
        super(timed("resize", callback));
      }
    };
    return {
      stop: () => {
        Object.assign(window, originals);
        return noted;
      },
    };
  }

  /**
   * Gaps between frames: a task that holds the main thread shows as a frame that comes late. With
   * `fromNow` the first gap runs from the call to the first frame, so the frame that shows what an
   * action does at once (a press that swaps the page's layout) is counted too.
   */
  function watchFrames({ fromNow = false } = {}) {
    // Taken before watchCallbacks wraps it: the watch's own frames are not the page's callbacks.
    const request = window.requestAnimationFrame.bind(window);
    const gaps = [];
    let last = fromNow ? now() : null;
    let running = true;
    // The frame's own style, layout and paint follow its callbacks: a message posted from a
    // callback is taken once they are done, so each gap also tells how long the frame that opened
    // it took with its callbacks (a write of the run's batches among them); the rest of the gap
    // went to tasks.
    let rendered = null;
    // And the last change to the page before that (a mutation observer runs at the end of the
    // task or callback that changed it): how much of the frame went to the scripts that wrote it,
    // and to the layout before a resize observer's callback where one changed the page again.
    let changed = null;
    const changes = new MutationObserver(() => {
      if (rendered === null) changed = now();
    });
    changes.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    const tick = (time) => {
      if (last !== null) gaps.push({ startTime: last, duration: time - last, frame: rendered === null ? null : rendered - last, script: changed === null ? null : changed - last });
      last = time;
      rendered = null;
      changed = null;
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        rendered ??= now();
        channel.port1.close();
      };
      channel.port2.postMessage(null);
      if (running) request(tick);
    };
    request(tick);
    return {
      stop: () => {
        running = false;
        changes.disconnect();
        return gaps;
      },
    };
  }

  function watchLongTasks() {
    const tasks = [];
    let observer = null;
    // WebKit takes the observer but never reports a long task.
    if (!PerformanceObserver.supportedEntryTypes?.includes("longtask")) return { stop: () => null };
    try {
      observer = new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => ({ startTime: e.startTime, duration: e.duration }))));
      observer.observe({ type: "longtask" });
    } catch {
      return { stop: () => null };
    }
    return {
      stop: () => {
        tasks.push(...observer.takeRecords().map((e) => ({ startTime: e.startTime, duration: e.duration })));
        observer.disconnect();
        return tasks;
      },
    };
  }

  window.__detectionBench = {
    /**
     * Pastes the text into the intake (to the painted paste box) and loads it (from the click to
     * the painted document), each with its longest task and frame gap.
     */
    async load(text) {
      const box = await until(() => document.querySelector("textarea"), "the paste box");
      const step = async (act, done) => {
        const frames = watchFrames();
        const longTasks = watchLongTasks();
        const started = now();
        act();
        await done();
        await frame();
        // The frame's own style and layout run after its callbacks: the next task sees them done.
        await new Promise((resolve) => setTimeout(resolve, 0));
        const took = now() - started;
        const gaps = frames.stop().map((g) => g.duration);
        const tasks = longTasks.stop();
        return {
          toPainted: took,
          longestTask: tasks === null ? "not reported by this engine" : Math.max(0, ...tasks.map((t) => t.duration)),
          longestFrameGap: Math.max(0, ...gaps),
        };
      };
      const paste = await step(
        () => {
          Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(box, text);
          box.dispatchEvent(new Event("input", { bubbles: true }));
        },
        () => until(() => button("Load Text"), "Load Text"),
      );
      const loaded = await step(
        () => button("Load Text").click(),
        () => until(() => button("Detect PII"), "Detect PII", 120000),
      );
      return { paste, load: loaded };
    },

    /** Presses Detect and follows the run until the stored list has replaced every provisional mark and fills the sidebar. */
    async detect() {
      const stream = watchStream();
      let firstHighlight = null;
      // When each step of the completion reached the page: an observer runs at the end of the task
      // that changed it, so the time stands before the frame that paints it, whatever the page's
      // polls (timers that a held page runs late) see later.
      const steps = {};
      const stepChecks = {
        "review shown": () => button("Cancel"),
        "first highlight": () => document.querySelector("mark.quelda-highlight"),
        "run ended": () => button("Re-detect"),
        "anonymize bar": () => [...document.querySelectorAll("button:not([role=tab])")].some((b) => (b.textContent ?? "").trim() === "Anonymize"),
        "sidebar column": () => document.querySelector("aside"),
        "stored list in the text": () => {
          if (!steps["run ended"]) return false;
          const shown = document.getElementsByClassName("quelda-highlight");
          return shown.length > 0 && !shown[0].getAttribute("data-detection-id")?.startsWith("local-");
        },
        "sidebar rows": () => document.querySelector("[data-testid=review-sidebar-list] [data-index]"),
      };
      const marks = new MutationObserver(() => {
        const at = now();
        if (firstHighlight === null && document.querySelector("mark.quelda-highlight")) firstHighlight = at;
        for (const [step, check] of Object.entries(stepChecks)) if (steps[step] === undefined && check()) steps[step] = at;
      });
      marks.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-detection-id", "disabled"] });
      const longTasks = watchLongTasks();
      const frames = watchFrames({ fromNow: true });
      const callbacks = watchCallbacks();
      const pressed = now();
      button("Detect PII").click();
      // The stream has ended once the run is no longer cancellable.
      await until(() => steps["run ended"], "the end of the run");
      const streamDone = steps["run ended"];
      // Looked for among the marks only: a selector over the whole text would cost the page more.
      await until(() => {
        const marks = document.getElementsByClassName("quelda-highlight");
        return marks.length > 0 && ![...marks].some((mark) => mark.getAttribute("data-detection-id")?.startsWith("local-"));
      }, "the stored detections");
      // And the sidebar, which follows the stored list in the text by a frame.
      await until(() => document.querySelector("[data-testid=review-sidebar-list] [data-index]"), "the sidebar's rows");
      await frame();
      const done = now();
      const gaps = frames.stop();
      const tasks = longTasks.stop();
      const noted = callbacks.stop();
      marks.disconnect();
      stream.stop();
      const { firstBatch, lastByte } = stream.seen;
      const count = /([\d,.]+) PII detections/.exec(document.body.innerText)?.[1] ?? "?";
      // A late frame, in ms from the first batch, with the run's steps that reached the page within it.
      const gapWithSteps = (g) => ({
        from: Math.round(g.startTime - firstBatch),
        duration: Math.round(g.duration),
        openingFrame: g.frame === null ? null : Math.round(g.frame),
        openingScript: g.script == null ? null : Math.round(g.script),
        // The long callbacks within the gap: [kind, ms from its start, ms taken, source].
        callbacks: noted
          .filter((c) => c.start >= g.startTime && c.start < g.startTime + g.duration)
          .map((c) => [c.kind, Math.round(c.start - g.startTime), Math.round(c.took), c.source]),
        steps: Object.entries(steps)
          .filter(([, at]) => at > g.startTime && at <= g.startTime + g.duration)
          .map(([step]) => step),
      });
      return {
        detections: count,
        pressToFirstBatch: firstBatch - pressed,
        // The gap ended by the frame that shows the review in place of the plain layout (from the
        // press on, when no frame came between), and how much of its opening frame went to scripts.
        reviewShownFrame: (() => {
          const shown = steps["review shown"];
          const gap = gaps.find((g) => shown > g.startTime && shown <= g.startTime + g.duration);
          // The run's first event swaps the layouts: from its bytes reaching the page to the review
          // in the page, the swap's script alone (the press and the request before it left out).
          return gap ? { duration: gap.duration, openingScript: gap.script, swapScript: shown - stream.seen.firstChunk } : null;
        })(),
        firstBatchToFirstHighlight: firstHighlight - firstBatch,
        firstBatchToLastByte: lastByte - firstBatch,
        firstBatchToRunEnd: streamDone - firstBatch,
        firstBatchToLastHighlight: done - firstBatch,
        pressToStoredList: done - pressed,
        longTasks: tasks === null ? "not reported by this engine" : { ...stats(tasks.map((t) => t.duration)), over100: tasks.filter((t) => t.duration > 100).length },
        frameGaps: { ...stats(gaps.map((g) => g.duration)), over100: gaps.filter((g) => g.duration > 100).length, over50: gaps.filter((g) => g.duration > 50).length },
        // Split at the end of the stream: while it ingests, and while the run completes (the stored
        // list fetched, grouped and shown). A gap belongs to the frame that ends it: the one that
        // ends after the run ended paints the completed run.
        longestGap: {
          ingest: Math.max(0, ...gaps.filter((g) => g.startTime + g.duration <= streamDone).map((g) => g.duration)),
          completion: Math.max(0, ...gaps.filter((g) => g.startTime + g.duration > streamDone).map((g) => g.duration)),
        },
        // The run's steps in ms from the first batch, and the gaps over 50 ms after the run
        // ended with the steps that reached the page within them: what the late frame had to draw.
        runSteps: Object.fromEntries(Object.entries(steps).map(([step, at]) => [step, Math.round(at - firstBatch)])),
        completionGaps: gaps
          .filter((g) => g.duration > 50 && g.startTime + g.duration > streamDone)
          .map(gapWithSteps),
        longestTask:
          tasks === null
            ? "not reported by this engine"
            : {
                ingest: Math.max(0, ...tasks.filter((t) => t.startTime + t.duration <= streamDone).map((t) => t.duration)),
                completion: Math.max(0, ...tasks.filter((t) => t.startTime + t.duration > streamDone).map((t) => t.duration)),
              },
        // The same for the gaps over 100 ms before the run ended (the review shown, the first highlight).
        ingestGaps: gaps
          .filter((g) => g.duration > 100 && g.startTime + g.duration <= streamDone)
          .map(gapWithSteps),
        // Where the worst stalls fell, in ms from the first batch: [start, duration].
        over100: Object.fromEntries(
          Object.entries({ longTasks: tasks ?? [], frameGaps: gaps }).map(([kind, list]) => [
            kind,
            list.filter((t) => t.duration > 100).map((t) => [Math.round(t.startTime - firstBatch), Math.round(t.duration)]),
          ]),
        ),
        marksInPage: document.querySelectorAll("mark.quelda-highlight").length,
        jsHeapMiB: performance.memory ? performance.memory.usedJSHeapSize / 2 ** 20 : "not reported by this engine",
      };
    },
  };
  return true;
}

// The stream is looked at seldom enough that looking costs the page little beside the run it watches.
const PROBE = pageScript(probe, 25);

const eventDelay = Number(process.argv.find((arg) => arg.startsWith("--event-delay="))?.slice("--event-delay=".length) ?? 0);

/** Paces the stand-in's events for the next runs (a test-build stand-in only). */
async function paceEvents(origin, headers) {
  if (eventDelay === 0) return;
  const response = await fetch(`${origin}/api/test/detect-trial`, {
    method: "POST",
    headers: { "Content-Type": "application/json", ...headers },
    body: JSON.stringify({ event_delay_ms: eventDelay }),
  });
  if (!response.ok) throw new Error(`the stand-in's test hook answered ${response.status}: is it a test build?`);
}

async function inChromium(document) {
  const { page, origin, close } = await openChromium();
  try {
    await paceEvents(origin, {});
    const cdp = await page.context().newCDPSession(page);
    const heapMiB = async () => {
      await cdp.send("HeapProfiler.collectGarbage");
      return (await cdp.send("Runtime.getHeapUsage")).usedSize / 2 ** 20;
    };
    await page.evaluate(PROBE);
    const load = await page.evaluate((text) => window.__detectionBench.load(text), BENCH_DOCUMENTS[document]());
    const heapBeforeMiB = await heapMiB();
    // With --profile=FILE the run is recorded as a CPU profile (open it in the DevTools).
    const profile = process.argv.find((arg) => arg.startsWith("--profile="))?.slice("--profile=".length);
    if (profile) await cdp.send("Profiler.enable").then(() => cdp.send("Profiler.start"));
    // With --trace=FILE the run is recorded as a performance trace (style, layout, paint, scripts).
    const trace = process.argv.find((arg) => arg.startsWith("--trace="))?.slice("--trace=".length);
    if (trace) await page.context().browser().startTracing(page, { path: trace, categories: ["devtools.timeline", "disabled-by-default-devtools.timeline"] });
    const run = await page.evaluate(() => window.__detectionBench.detect());
    if (trace) await page.context().browser().stopTracing();
    if (profile) await writeFile(profile, JSON.stringify((await cdp.send("Profiler.stop")).profile));
    return { load, ...run, heapBeforeRunMiB: heapBeforeMiB, heapAfterCompletionMiB: await heapMiB() };
  } finally {
    await close();
  }
}

/** The resident memory of the shell's web processes (WebKit's page and network processes). */
async function webProcessRss(shellPid) {
  const children = new Map();
  const names = new Map();
  const rss = new Map();
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const status = await readFile(`/proc/${entry}/status`, "utf8").catch(() => "");
    const field = (name) => new RegExp(`^${name}:\\s*(.+)$`, "m").exec(status)?.[1];
    const parent = Number(field("PPid"));
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
    names.set(Number(entry), field("Name"));
    rss.set(Number(entry), Number.parseInt(field("VmRSS") ?? "0", 10) / 1024);
  }
  const found = {};
  const walk = (pid) => {
    for (const child of children.get(pid) ?? []) {
      if (/^WebKitWebProces/.test(names.get(child))) found.webProcessMiB = (found.webProcessMiB ?? 0) + rss.get(child);
      walk(child);
    }
  };
  walk(shellPid);
  found.shellMiB = rss.get(shellPid);
  return found;
}

async function inShell(document) {
  const { shell, evaluate, close } = await openShell();
  try {
    const port = await evaluate("window.__QUELDA__.invoke('get_backend_port')");
    await paceEvents(`http://127.0.0.1:${port}`, { "X-Quelda-Token": await evaluate("window.__QUELDA__.invoke('get_api_token')") });
    await evaluate(PROBE);
    const load = await evaluate(`window.__detectionBench.load(${JSON.stringify(BENCH_DOCUMENTS[document]())})`);
    const before = await webProcessRss(shell.process.pid);
    const run = await evaluate("window.__detectionBench.detect()");
    return { load, ...run, rssBeforeRun: before, rssAfterCompletion: await webProcessRss(shell.process.pid) };
  } finally {
    await close();
  }
}

const results = {};
for (const document of chosenDocuments(Object.keys(BENCH_DOCUMENTS))) {
  console.error(`${new Date().toISOString()} ${document}`);
  results[document] = process.argv.includes("--shell") ? await inShell(document) : await inChromium(document);
}
const round = (value) => (typeof value === "number" ? Math.round(value * 10) / 10 : value);
console.log(JSON.stringify(results, (_, value) => round(value), 2));
const FIGURES = {
  "paste → painted": "load.paste.toPainted",
  "Load Text → painted document": "load.load.toPainted",
  "Detect press → first batch": "pressToFirstBatch",
  "frame gap that shows the review": "reviewShownFrame.duration",
  "  … its swap's script (first event → review in the page)": "reviewShownFrame.swapScript",
  "first batch → first highlight": "firstBatchToFirstHighlight",
  "first batch → stored list shown": "firstBatchToLastHighlight",
  "Detect press → stored list shown": "pressToStoredList",
  "longest frame gap while the run ingests": "frameGaps.max",
  "  … while the stream ingests": "longestGap.ingest",
  "  … from the stream's end to the stored list": "longestGap.completion",
  "frame gaps over 100 ms": "frameGaps.over100",
  "longest main-thread task (Chromium)": "longTasks.max",
  "  … while the stream ingests (Chromium)": "longestTask.ingest",
  "  … from the stream's end (Chromium)": "longestTask.completion",
};
// A letter against a megabyte, and half a megabyte of records with line breaks against the same on one line.
for (const pair of [["letter", "megabyte"], ["lines", "oneLine"]]) if (pair.some((name) => results[name])) console.log(`\n${comparison(results, FIGURES, pair)}`);
