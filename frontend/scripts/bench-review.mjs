#!/usr/bin/env node
// Review figures on a one-page letter and on a 1 MB document with 20,000 detections, each in a
// page of its own, printed side by side with their ratio: confirm click to repaint, a popover
// opened and closed, a no-op frame, slider steps, the sidebar list built afresh, a one-letter
// find, and the engine's floor (the same window showing a bare page). Each figure runs from the
// action to the end of the frame that paints its result, found by the DOM change it makes.
// Run by hand, after `npm run build`:
//   node scripts/bench-review.mjs            in Debian's Chromium against the stand-in
//   node scripts/bench-review.mjs --shell    in the real shell window (needs QUELDA_SHELL_BIN,
//                                            QUELDA_BACKEND_BIN and an X display, e.g. xvfb-run)
// `--docs megabyte` measures one document only.
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { BENCH_DOCUMENTS, chosenDocuments, comparison, openChromium, openShell } from "./benchPages.mjs";

const probe = readFileSync(fileURLToPath(new URL("./review-bench-page.js", import.meta.url)), "utf8");

/**
 * Runs in the page before React loads: a minimal developer-tools hook that counts, per component,
 * the renders of each commit. A fiber counts when its props or state differ from what the last
 * commit left on it (or its alternate), so subtrees React skipped do not count.
 */
function countRenders() {
  const seen = new WeakMap();
  let counts = new Map();
  const nameOf = (type) => (typeof type === "function" ? type.displayName || type.name : type && typeof type === "object" ? nameOf(type.type ?? type.render) : null);
  const visit = (fiber) => {
    for (let node = fiber; node; node = node.sibling) {
      // A memo wrapper with its own comparison (tag 14) only passes props on; its child renders.
      const name = node.tag === 14 ? null : nameOf(node.type);
      if (name) {
        const last = seen.get(node) ?? (node.alternate && seen.get(node.alternate));
        if (!last || last.props !== node.memoizedProps || last.state !== node.memoizedState) counts.set(name, (counts.get(name) ?? 0) + 1);
        const now = { props: node.memoizedProps, state: node.memoizedState };
        seen.set(node, now);
        if (node.alternate) seen.set(node.alternate, now);
      }
      if (node.child) visit(node.child);
    }
  };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject: () => 1,
    checkDCE: () => {},
    onCommitFiberRoot: (_, root) => visit(root.current.child),
    onCommitFiberUnmount: () => {},
    onPostCommitFiberRoot: () => {},
    onScheduleFiberRoot: () => {},
  };
  window.__reviewRenders = {
    take: () => {
      const taken = counts;
      counts = new Map();
      return taken;
    },
  };
}

/** A probe that has not answered within the bound failed (a page that stopped answering hangs no run). */
function bounded(promise, what, timeoutMs = 300_000) {
  let timer;
  const expired = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} gave no answer within ${timeoutMs / 1000} s`)), timeoutMs);
  });
  return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
}

/** The functions with the most own time in a CPU profile, heaviest first. */
function heaviest(profile, count = 25) {
  const self = new Map();
  const deltas = profile.timeDeltas;
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  profile.samples.forEach((id, index) => {
    const { callFrame } = byId.get(id);
    const where = `${callFrame.functionName || "(anonymous)"} ${callFrame.url.split("/").pop()}:${callFrame.lineNumber + 1}`;
    self.set(where, (self.get(where) ?? 0) + (deltas[index] ?? 0) / 1000);
  });
  return [...self].sort((a, b) => b[1] - a[1]).slice(0, count).map(([where, ms]) => `${ms.toFixed(1).padStart(8)} ms  ${where}`);
}

/**
 * The CPU time (ms, user and system) that the processes this run started have spent so far, summed
 * by command name (the web engine's processes, the shell, the backend). On a shared machine the
 * time a probe takes depends on the others' load; the work it makes the page do much less so.
 */
function cpuOfChildren() {
  const parent = new Map();
  const spent = new Map();
  const read = (path) => {
    const stat = readFileSync(path, "utf8");
    const close = stat.lastIndexOf(")");
    const fields = stat.slice(close + 2).split(" ");
    // utime and stime, in clock ticks of 10 ms.
    return { command: stat.slice(stat.indexOf("(") + 1, close), parent: fields[1], ms: (Number(fields[11]) + Number(fields[12])) * 10 };
  };
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const all = read(`/proc/${pid}/stat`);
      parent.set(pid, all.parent);
      // The main thread apart: a web process paints on threads of its own beside it.
      spent.set(pid, { ...all, main: read(`/proc/${pid}/task/${pid}/stat`).ms });
    } catch {
      // The process ended meanwhile.
    }
  }
  const own = String(process.pid);
  const ours = (pid) => {
    for (let at = parent.get(pid); at && at !== "0"; at = parent.get(at)) if (at === own) return true;
    return false;
  };
  const totals = {};
  for (const [pid, { command, ms, main }] of spent) {
    if (!ours(pid)) continue;
    totals[command] = (totals[command] ?? 0) + ms;
    totals[`${command} main`] = (totals[`${command} main`] ?? 0) + main;
  }
  return totals;
}

function cpuSince(before) {
  const now = cpuOfChildren();
  return Object.fromEntries(Object.entries(now).map(([command, ms]) => [command, ms - (before[command] ?? 0)]).filter(([, ms]) => ms > 0));
}

async function runProbes(evaluate, load, document, profiler) {
  // Evaluated as one expression (the shell's driver wraps it in parentheses; the page's policy allows no eval).
  await evaluate(probe.trim().replace(/;$/, ""));
  const figures = {};
  const step = async (name, run) => {
    console.error(`${new Date().toISOString()} ${name}`);
    // `--cpu`: each figure also says how much CPU time the page's processes spent on it.
    const cpu = process.argv.includes("--cpu") ? cpuOfChildren() : null;
    figures[name] = await bounded(run(), name);
    if (cpu && figures[name] && typeof figures[name] === "object") figures[name].cpuMs = cpuSince(cpu);
  };
  await step("load", () => load(BENCH_DOCUMENTS[document]()));
  // `--frames`: the confirmation also lists its long animation frames with their scripts (Chromium).
  if (process.argv.includes("--frames")) await evaluate("(window.__reviewFrames = true)");
  // `--engine-calls`: the anatomy probe also times the page's calls that may force style or layout.
  if (process.argv.includes("--engine-calls")) await evaluate("(window.__benchEngineCalls = true)");
  // `--engine-stacks N` counts them per caller, N frames deep.
  const stacks = process.argv.indexOf("--engine-stacks");
  if (stacks >= 0) await evaluate(`(window.__benchEngineCalls = true, window.__benchEngineStacks = ${Number(process.argv[stacks + 1]) || 3})`);
  // `--runs N`: the popover and anatomy probes open N popovers instead of their default.
  const runs = process.argv.indexOf("--runs");
  if (runs >= 0) await evaluate(`(window.__benchRuns = ${Number(process.argv[runs + 1])})`);
  // `--eval EXPRESSION` runs in the page before the probes.
  const extra = process.argv.indexOf("--eval");
  if (extra >= 0) console.error(`--eval: ${JSON.stringify(await evaluate(process.argv[extra + 1]))}`);
  // `--css RULES` adds a style sheet before the probes: a quick way to try a rendering change.
  const css = process.argv.indexOf("--css");
  if (css >= 0) await evaluate(`(document.head.appendChild(Object.assign(document.createElement("style"), { textContent: ${JSON.stringify(process.argv[css + 1])} })), true)`);
  // `--probes slider,find` runs only those.
  const chosen = process.argv.indexOf("--probes");
  const probes = process.argv.includes("--renders")
    ? ["renders"]
    : chosen >= 0
      ? process.argv[chosen + 1].split(",")
      : // The bare page takes the app away, so it comes last.
        ["floor", "popover", "confirm", "slider", "sidebar", "find", "bare"];
  for (const name of probes) {
    const profiling = profiler?.probes.includes(name);
    if (profiling) await profiler.start();
    await step(name, () => evaluate(`window.__reviewBench.${name}()`));
    if (profiling) await profiler.stop(name);
  }
  return figures;
}

async function inChromium(document) {
  const { page, close } = await openChromium();
  try {
    if (process.argv.includes("--renders")) {
      // The counting hook must be in place before React loads.
      await page.context().addInitScript(countRenders);
      await page.reload();
      await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
    }
    return await runProbes(
      (expression) => page.evaluate(expression),
      (text) => page.evaluate((value) => window.__reviewBench.load(value), text),
      document,
      await cpuProfiler(page),
    );
  } catch (error) {
    const shot = join(tmpdir(), "bench-review-failure.png");
    await page.screenshot({ path: shot }).catch(() => undefined);
    console.error(`screenshot of the page at the failure: ${shot}`);
    throw error;
  } finally {
    await close();
  }
}

/**
 * With `--profile confirm,slider` the named probes run under the CPU profiler; each profile is
 * written beside the system's temporary files and summarised (build with `--minify false` for
 * readable names).
 */
async function cpuProfiler(page) {
  if (process.argv.includes("--trace")) return tracer(page);
  const at = process.argv.indexOf("--profile");
  if (at < 0) return undefined;
  const session = await page.context().newCDPSession(page);
  await session.send("Profiler.enable");
  await session.send("Profiler.setSamplingInterval", { interval: 100 });
  return {
    probes: (process.argv[at + 1] ?? "").split(","),
    start: () => session.send("Profiler.start"),
    async stop(name) {
      const { profile } = await session.send("Profiler.stop");
      const path = join(tmpdir(), `review-${name}.cpuprofile`);
      writeFileSync(path, JSON.stringify(profile));
      console.error(`${name}: ${path}\n${heaviest(profile).join("\n")}`);
    },
  };
}

/** With `--trace confirm`: the renderer's main-thread work by kind (script, style, layout, paint). */
async function tracer(page) {
  const at = process.argv.indexOf("--trace");
  const session = await page.context().newCDPSession(page);
  let events = [];
  session.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  return {
    probes: (process.argv[at + 1] ?? "").split(","),
    start: async () => {
      events = [];
      await session.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline", transferMode: "ReportEvents" });
      if (process.argv.includes("--with-profile")) {
        await session.send("Profiler.enable");
        await session.send("Profiler.setSamplingInterval", { interval: 100 });
        await session.send("Profiler.start");
      }
    },
    async stop(name) {
      if (process.argv.includes("--with-profile")) {
        const { profile } = await session.send("Profiler.stop");
        writeFileSync(join(tmpdir(), `review-${name}.cpuprofile`), JSON.stringify(profile));
      }
      const done = new Promise((resolve) => session.once("Tracing.tracingComplete", resolve));
      await session.send("Tracing.end");
      await done;
      const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain" && events.some((x) => x.pid === e.pid && x.name === "FunctionCall"));
      const totals = new Map();
      for (const event of events) {
        if (event.ph !== "X" || event.pid !== main?.pid || event.tid !== main?.tid || !event.dur) continue;
        totals.set(event.name, (totals.get(event.name) ?? 0) + event.dur / 1000);
      }
      const top = [...totals].sort((a, b) => b[1] - a[1]).slice(0, 20).map(([n, ms]) => `${ms.toFixed(1).padStart(8)} ms  ${n}`);
      const path = join(tmpdir(), `review-${name}.trace.json`);
      writeFileSync(path, JSON.stringify({ traceEvents: events }));
      console.error(`${name}: ${path}\n${top.join("\n")}`);
    },
  };
}

async function inShell(document) {
  const { shell, evaluate, close } = await openShell();
  try {
    return await runProbes(evaluate, (text) => evaluate(`window.__reviewBench.load(${JSON.stringify(text)})`), document);
  } catch (error) {
    const shot = join(tmpdir(), "bench-review-shell-failure.png");
    await shell.page.screenshot(shot).catch(() => undefined);
    console.error(`screenshot of the window at the failure: ${shot}`);
    throw error;
  } finally {
    await close();
  }
}

const results = {};
for (const document of chosenDocuments()) {
  console.error(`${new Date().toISOString()} ${document}`);
  results[document] = process.argv.includes("--shell") ? await inShell(document) : await inChromium(document);
}
const round = (value) => (typeof value === "number" ? Math.round(value * 10) / 10 : value);
console.log(JSON.stringify(results, (_, value) => round(value), 2));
console.log(
  comparison(results, {
    "confirm click → painted status (median)": "confirm.repaint.median",
    "· click → status in the page": "confirm.clickToStatus.median",
    "· status in the page → painted": "confirm.statusToPaint.median",
    "mark click → popover painted (median)": "popover.open.median",
    "popover closed → painted (median)": "popover.close.median",
    "no-op frame, one attribute (median)": "floor.frame.median",
    "engine floor: bare page, click → painted": "bare.styled.median",
    "· the same without the app's style sheets": "bare.unstyled.median",
    "slider step → painted (median)": "slider.frame.median",
    "slider step → painted (p95)": "slider.frame.p95",
    "sidebar built afresh (median)": "sidebar.firstRender.median",
    "one-letter find → painted count (incl. settle)": "find.queryToPaintedCount.median",
    "· keystroke → count in the page": "find.queryToCountInPage.median",
    "· count in the page → painted": "find.countToPainted.median",
    "find Next step → painted (median)": "find.step.median",
    "ranges painted for the letter": "find.rangesPainted",
  }),
);
