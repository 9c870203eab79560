// Page-side probes of the review benchmark. Evaluated in the page (Chromium or the shell's web
// view) as a plain script; each probe drives the real controls through DOM events and measures up
// to the frame that shows the result. Results are in milliseconds.
(() => {
  const now = () => performance.now();
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  /**
   * The end of the next frame, the one that paints what the tasks before it changed: a task queued
   * from its animation-frame callback runs once its style, layout and paint are done.
   */
  const painted = async () => {
    await frame();
    await new Promise((resolve) => setTimeout(resolve, 0));
    return now();
  };
  const until = (check, what, timeoutMs = 30000) =>
    new Promise((resolve, reject) => {
      const started = now();
      const poll = () => {
        const value = check();
        if (value) return resolve(value);
        if (now() - started > timeoutMs) return reject(new Error(`timed out waiting for ${what}`));
        requestAnimationFrame(poll);
      };
      poll();
    });
  /** Resolves at the first DOM change that makes `check` true (no frame delay in between). */
  const whenMutated = (root, check, what, timeoutMs = 30000) =>
    new Promise((resolve, reject) => {
      if (check()) return resolve(now());
      const timer = setTimeout(() => {
        observer.disconnect();
        reject(new Error(`timed out waiting for ${what}`));
      }, timeoutMs);
      const observer = new MutationObserver(() => {
        if (!check()) return;
        observer.disconnect();
        clearTimeout(timer);
        resolve(now());
      });
      observer.observe(root, { subtree: true, childList: true, attributes: true, characterData: true });
    });
  /**
   * The open detection popover's close button once the card stands at its place: it first mounts
   * off the view and is moved there when its position is computed.
   */
  const placedPopover = () => {
    const placed = document.querySelector('[data-anchored-card][data-placed] [role=dialog] button[aria-label="Close"]');
    if (placed) return placed;
    const wrapper = document.querySelector("[data-radix-popper-content-wrapper]");
    return wrapper && !wrapper.style.transform.includes("-200%") ? wrapper.querySelector('[role=dialog] button[aria-label="Close"]') : null;
  };
  const longTasks = [];
  try {
    new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ type: "longtask", buffered: true });
  } catch {
    // Engines without long-task entries report none.
  }
  const takeLongTasks = () => longTasks.splice(0);
  // Where the engine reports long animation frames, their scripts say whose work a frame held.
  const frames = [];
  try {
    new PerformanceObserver((list) => frames.push(...list.getEntries())).observe({ type: "long-animation-frame", buffered: false });
  } catch {
    // Not in every engine.
  }
  const takeFrames = () =>
    frames.splice(0).map((f) => ({
      duration: Math.round(f.duration),
      render: Math.round(f.startTime + f.duration - f.renderStart),
      styleLayout: Math.round(f.startTime + f.duration - f.styleAndLayoutStart),
      scripts: f.scripts
        .filter((x) => x.duration >= 3)
        .map((x) => `${Math.round(x.duration)}ms ${x.invokerType} ${x.invoker} ${x.sourceFunctionName} fl${Math.round(x.forcedStyleAndLayoutDuration)}`),
    }));
  const stats = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    return { n: sorted.length, median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
  };
  const byText = (selector, pattern) => [...document.querySelectorAll(selector)].find((e) => pattern.test(e.textContent ?? ""));
  const setInput = (input, value) => {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set;
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const key = (target, init) => target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));

  /** Frames from now on: each rAF callback's start and the end of its rendering update. */
  const frameTrace = () => {
    const frames = [];
    let on = true;
    const loop = () => {
      if (!on) return;
      const start = now();
      setTimeout(() => frames.push([start, now()]), 0);
      requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
    return () => {
      on = false;
      return frames;
    };
  };
  /**
   * Times the page's calls into the engine that may force style or layout (focus, geometry, computed
   * style reads): per name, their count and total ms, from `start()` to the returned `stop()`.
   */
  const engineCalls = (() => {
    let totals = null;
    const wrap = (proto, name, kind) => {
      const descriptor = Object.getOwnPropertyDescriptor(proto, name);
      if (!descriptor) return;
      const original = kind === "get" ? descriptor.get : descriptor.value;
      if (typeof original !== "function") return;
      const timed = function (...args) {
        if (!totals) return original.apply(this, args);
        const started = performance.now();
        try {
          return original.apply(this, args);
        } finally {
          const spent = performance.now() - started;
          // With `--engine-stacks` a call is counted under the page code that made it, so a forced
          // layout says whose it is (clearest on a build with `--minify false`).
          const key = window.__benchEngineStacks ? `${name} ← ${callers()}` : name;
          const entry = totals.get(key) ?? [0, 0];
          entry[0] += 1;
          entry[1] += spent;
          totals.set(key, entry);
        }
      };
      Object.defineProperty(proto, name, kind === "get" ? { ...descriptor, get: timed } : { ...descriptor, value: timed });
    };
    /** The first frames of the page's own code below the probe's wrapper. */
    const callers = () =>
      (new Error().stack ?? "")
        .split("\n")
        .slice(1)
        .filter((line) => /\.js/.test(line) && !line.includes("timed"))
        .slice(0, Number(window.__benchEngineStacks) || 3)
        .map((line) => line.trim().replace(/^at /, "").replace(/https?:\/\/[^/]+\/assets\//, "").replace(/\)$/, ""))
        .join(" < ");
    let installed = false;
    const install = () => {
      installed = true;
      for (const name of ["focus", "blur", "scrollIntoView"]) wrap(HTMLElement.prototype, name, "value");
      for (const name of ["getBoundingClientRect", "getClientRects", "scrollIntoView", "removeChild", "insertBefore", "appendChild", "setAttribute", "removeAttribute"])
        wrap(Element.prototype, name, "value");
      for (const name of ["removeChild", "insertBefore", "appendChild"]) wrap(Node.prototype, name, "value");
      for (const name of ["offsetWidth", "offsetHeight", "offsetTop", "offsetLeft", "offsetParent"]) wrap(HTMLElement.prototype, name, "get");
      for (const name of ["clientWidth", "clientHeight", "scrollTop", "scrollHeight", "clientTop", "clientLeft"]) wrap(Element.prototype, name, "get");
      wrap(window, "getComputedStyle", "value");
      const computed = getComputedStyle(document.body);
      for (let proto = Object.getPrototypeOf(computed); proto && proto !== Object.prototype; proto = Object.getPrototypeOf(proto)) {
        for (const name of ["animationName", "width", "height", "zIndex", "position", "transform", "overflow", "overflowX", "overflowY", "display", "direction", "getPropertyValue", "contain", "willChange", "filter", "perspective", "containerType", "backdropFilter", "translate", "scale", "rotate", "boxSizing", "borderTopWidth", "borderLeftWidth"]) {
          const d = Object.getOwnPropertyDescriptor(proto, name);
          if (d) wrap(proto, name, d.get ? "get" : "value");
        }
      }
    };
    return {
      start() {
        if (!installed) install();
        totals = new Map();
      },
      stop() {
        const taken = totals;
        totals = null;
        return Object.fromEntries([...taken].filter(([, [, ms]]) => window.__benchEngineStacks || ms >= 0.5).sort((a, b) => b[1][1] - a[1][1]).map(([n, [c, ms]]) => [n, `${c}× ${ms.toFixed(1)} ms`]));
      },
    };
  })();
  window.__reviewBench = {
    /** Pastes the text into the intake and starts detection; resolves when the review is complete. */
    async load(text) {
      const box = await until(() => document.querySelector("textarea"), "the paste box");
      setInput(box, text);
      (await until(() => byText("button", /^Load Text$/), "Load Text")).click();
      (await until(() => byText("button", /^Detect PII$/), "Detect PII", 60000)).click();
      await until(() => document.querySelector("[data-testid=review-sidebar-list] [data-index]"), "the sidebar", 120000);
      // The streamed marks carry provisional ids until the stored list replaces them; decisions wait for that.
      await until(() => {
        const marks = document.querySelectorAll("mark[data-detection-id]");
        return marks.length > 0 && ![...marks].some((m) => m.getAttribute("data-detection-id").startsWith("local-"));
      }, "the stored detections", 120000);
      await painted();
      return { longTasksAtCompletion: stats(takeLongTasks()) };
    },

    /**
     * Click on Confirm in a highlight's popover until the highlight shows the new status. The mark
     * changes once the backend has answered, so the time splits into the click to the request
     * sent, the backend's answer, and the answer to the painted frame (from resource timing).
     */
    async confirm(runs = 7) {
      const times = [];
      const toRequest = [];
      const answer = [];
      const toPaint = [];
      const opening = [];
      const toCommit = [];
      const commitToPaint = [];
      // With `--frames`, run by run: when the status, the painted frame and the toast came (ms from the
      // click), every frame of the run as start+length, whether the focus went back to the mark.
      const runsSeen = [];
      takeLongTasks();
      takeFrames();
      for (let run = 0; run < runs; run += 1) {
        const mark = await until(() => {
          const box = document.querySelector("[data-paragraph-index]").closest(".overflow-y-auto").getBoundingClientRect();
          return [...document.querySelectorAll('mark[data-pii-status="pending"]')].find((m) => {
            const r = m.getBoundingClientRect();
            return r.top > box.top + 40 && r.bottom < box.bottom - 40 && !m.className.includes("hidden-by");
          });
        }, "a pending highlight in view");
        const clickedAt = now();
        const shown = whenMutated(document.body, placedPopover, "the popover", 5000);
        mark.click();
        await shown.catch((error) => {
          throw new Error(`${error.message} (run ${run}, focus on ${document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.tagName})`);
        });
        opening.push((await painted()) - clickedAt);
        const button = byText("[role=dialog] button", /^Confirm$/);
        const id = mark.getAttribute("data-detection-id");
        performance.clearResourceTimings();
        const started = now();
        const changed = whenMutated(
          document.body,
          () => document.querySelector(`mark[data-detection-id="${CSS.escape(id)}"]`)?.getAttribute("data-pii-status") === "confirmed",
          "the confirmed mark",
        );
        // The toasts already shown are marked, so a new one is told apart while old ones leave.
        for (const shown of document.querySelectorAll("[data-sonner-toast]")) shown.setAttribute("data-bench-seen", "");
        const newToast = () => document.querySelector("[data-sonner-toast]:not([data-bench-seen])") !== null;
        // Frames counted by their animation-frame callbacks: the frame a change first stood in.
        let frameNo = 0;
        let counting = true;
        const countFrames = () => {
          frameNo += 1;
          if (counting) requestAnimationFrame(countFrames);
        };
        requestAnimationFrame(countFrames);
        let statusFrame = -1;
        let toastFrame = -1;
        const toastShown = whenMutated(document.body, () => newToast() && (toastFrame = frameNo) >= 0, "the toast", 5000).catch(() => NaN);
        const stopFrames = frameTrace();
        if (window.__benchEngineCalls) engineCalls.start();
        button.click();
        const mutatedAt = await changed;
        statusFrame = frameNo;
        const paintedAt = await painted();
        const calls = window.__benchEngineCalls ? engineCalls.stop() : undefined;
        if (window.__reviewFrames) {
          const toastAt = await toastShown;
          await painted();
          counting = false;
          const at = (time) => Math.round(time - started);
          runsSeen.push({
            status: at(mutatedAt),
            painted: at(paintedAt),
            toast: at(toastAt),
            toastFramesAfterStatus: toastFrame - statusFrame,
            focusBack: document.activeElement?.getAttribute("data-detection-id") === id,
            frames: stopFrames().map(([start, end]) => `${at(start)}+${Math.round(end - start)}`).join(" "),
            ...(calls ? { calls } : {}),
          });
        } else {
          stopFrames();
          counting = false;
        }
        toCommit.push(mutatedAt - started);
        commitToPaint.push(paintedAt - mutatedAt);
        times.push(paintedAt - started);
        const request = performance.getEntriesByType("resource").find((e) => e.name.includes(`/detections/${id}`));
        if (request) {
          toRequest.push(request.startTime - started);
          answer.push(request.responseEnd - request.startTime);
          toPaint.push(paintedAt - request.responseEnd);
        }
      }
      return {
        repaint: stats(times),
        clickToRequest: stats(toRequest),
        backendAnswer: stats(answer),
        answerToPaint: stats(toPaint),
        // Of the whole: click to the mark's new status in the page (scripts), then to the painted frame.
        clickToStatus: stats(toCommit),
        statusToPaint: stats(commitToPaint),
        popoverOpen: stats(opening),
        longTasks: stats(takeLongTasks()),
        ...(window.__reviewFrames ? { frames: takeFrames(), runs: runsSeen } : {}),
      };
    },

    /** The floor under every figure: one attribute of one mark in view changed by hand → the painted frame. */
    async floor(runs = 7) {
      const times = [];
      const mark = [...document.querySelectorAll('mark[data-pii-status="pending"]')].find((m) => m.getBoundingClientRect().top > 300);
      for (let run = 0; run < runs; run += 1) {
        await painted();
        const started = now();
        mark.setAttribute("data-pii-status", run % 2 === 0 ? "confirmed" : "pending");
        times.push((await painted()) - started);
      }
      mark.setAttribute("data-pii-status", "pending");
      return { frame: stats(times) };
    },

    /** A popover opened on a mark and closed with its ✕, each to the painted frame: the cost of the card alone. */
    async popover(runs = window.__benchRuns ?? 5) {
      const opening = [];
      const closing = [];
      for (let run = 0; run < runs; run += 1) {
        const mark = [...document.querySelectorAll('mark[data-pii-status="pending"]')].find((m) => {
          const r = m.getBoundingClientRect();
          return r.top > 300 && r.bottom < innerHeight - 100 && !m.className.includes("hidden-by");
        });
        let started = now();
        const shown = whenMutated(document.body, placedPopover, "the popover");
        mark.click();
        await shown;
        opening.push((await painted()) - started);
        const close = placedPopover();
        started = now();
        const gone = whenMutated(document.body, () => !document.querySelector("[role=dialog]"), "the closed popover");
        close.click();
        await gone;
        closing.push((await painted()) - started);
      }
      return { open: stats(opening), close: stats(closing) };
    },

    /**
     * Where the time of a popover opened and closed goes, run by run (`--probes anatomy`): from the
     * click, when the page held the placed card (`openMut`) and the frame that painted it
     * (`openPaint`); from the close click (`closeAt`), the card gone (`closeMut`) and the painted
     * frame (`closePaint`); every frame of the run as start+length of its rendering; the text's
     * scroll events; whether the focus went back to the mark; and with `--engine-calls` the calls
     * into the engine that may have forced style or layout on the way.
     */
    async anatomy(runs = window.__benchRuns ?? 9) {
      const out = [];
      const scroller = document.querySelector("[data-paragraph-index]").closest(".overflow-y-auto");
      const settled = () => new Promise((resolve) => setTimeout(resolve, 600));
      const timeCalls = window.__benchEngineCalls ? () => engineCalls.start() : () => undefined;
      const takeCalls = window.__benchEngineCalls ? () => engineCalls.stop() : () => undefined;
      for (let run = 0; run < runs; run += 1) {
        const mark = [...document.querySelectorAll('mark[data-pii-status="pending"]')].find((m) => {
          const r = m.getBoundingClientRect();
          return r.top > 300 && r.bottom < innerHeight - 100 && !m.className.includes("hidden-by");
        });
        await painted();
        await settled();
        const scrolls = [];
        const onScroll = () => scrolls.push(now());
        scroller.addEventListener("scroll", onScroll);
        const stopFrames = frameTrace();
        timeCalls();
        const clicked = now();
        const shown = whenMutated(document.body, placedPopover, "the popover");
        mark.click();
        const openMut = await shown;
        const openPaint = await painted();
        const openCalls = takeCalls();
        await new Promise((resolve) => setTimeout(resolve, 50));
        timeCalls();
        const closeAt = now();
        const gone = whenMutated(document.body, () => !document.querySelector("[role=dialog]"), "the closed popover");
        placedPopover().click();
        const closeMut = await gone;
        const closePaint = await painted();
        const closeCalls = takeCalls();
        await settled();
        const frames = stopFrames();
        scroller.removeEventListener("scroll", onScroll);
        const at = (time) => Math.round(time - clicked);
        out.push({
          openMut: at(openMut),
          openPaint: at(openPaint),
          closeAt: at(closeAt),
          closeMut: at(closeMut),
          closePaint: at(closePaint),
          focusBack: document.activeElement === mark,
          openCalls,
          closeCalls,
          frames: frames.map(([start, end]) => `${at(start)}+${Math.round(end - start)}`).join(" "),
          scrolls: scrolls.length ? `${scrolls.length} from ${at(scrolls[0])} to ${at(scrolls[scrolls.length - 1])}` : "none",
        });
      }
      return out;
    },

    /**
     * The engine's floor: the page replaced by one button whose click changes one text node, from
     * the click to the painted frame; first under the app's style sheets, then under none. Leaves
     * no app behind, so it runs last.
     */
    async bare(runs = 9) {
      for (const element of [...document.body.children]) element.remove();
      const button = document.createElement("button");
      const text = document.createTextNode("0");
      button.append(text);
      button.addEventListener("click", () => {
        text.data = String(Number(text.data) + 1);
      });
      document.body.append(button);
      const measure = async () => {
        const times = [];
        for (let run = 0; run < runs; run += 1) {
          await painted();
          const started = now();
          button.click();
          times.push((await painted()) - started);
        }
        return stats(times);
      };
      const styled = await measure();
      for (const sheet of document.querySelectorAll('style, link[rel="stylesheet"]')) sheet.remove();
      return { styled, unstyled: await measure() };
    },

    /** Keyboard steps of the sensitivity slider, each to the frame that shows the new filter. */
    async slider(steps = 16) {
      const thumb = document.querySelector("[role=slider]");
      const times = [];
      takeLongTasks();
      for (let step = 0; step < steps; step += 1) {
        const started = now();
        key(thumb, { key: step < steps / 2 ? "ArrowRight" : "ArrowLeft" });
        times.push((await painted()) - started);
      }
      // The deferred regrouping of the sidebar runs after the drag; its tasks count too.
      await new Promise((resolve) => setTimeout(resolve, 300));
      await painted();
      return { frame: stats(times), longTasks: stats(takeLongTasks()) };
    },

    /** The sidebar list built afresh: all types switched off, then on again, up to the painted rows. */
    async sidebar(runs = 5) {
      const times = [];
      const rowsShown = () => document.querySelector("[data-testid=review-sidebar-list] [data-index]");
      const trigger = byText("[role=toolbar] button", /^Types/);
      for (let run = 0; run < runs; run += 1) {
        key(trigger, { key: "Enter" });
        (await until(() => byText("[role=menu] button", /^Deselect all$/), "Deselect all")).click();
        await until(() => !rowsShown(), "the empty list");
        const selectAll = await until(() => byText("[role=menu] button", /^Select all$/), "Select all");
        await painted();
        takeLongTasks();
        const started = now();
        const shown = whenMutated(document.body, rowsShown, "the sidebar rows");
        selectAll.click();
        await shown;
        times.push((await painted()) - started);
        key(document.activeElement ?? document.body, { key: "Escape" });
        await until(() => !document.querySelector("[role=menu]"), "the menu to close");
      }
      return { firstRender: stats(times), longTasks: stats(takeLongTasks()) };
    },

    /**
     * Which components render for one find step and for one confirmation (counted by the React
     * hook that `--renders` installs before the page loads), after the deferred work has settled.
     */
    async renders() {
      const counts = window.__reviewRenders;
      if (!counts) return "run with --renders";
      const settle = async () => {
        await painted();
        await new Promise((resolve) => setTimeout(resolve, 500));
        await painted();
      };
      const take = () => Object.fromEntries([...counts.take()].sort((a, b) => b[1] - a[1]));
      key(window, { key: "f", ctrlKey: true });
      const input = await until(() => document.querySelector('input[aria-label="Find in document"]'), "the find bar");
      setInput(input, "Vorgang");
      await until(() => /^\d+ \/ \d+$/.test(document.querySelector("[role=search] [role=status]")?.textContent ?? ""), "the count");
      await settle();
      counts.take();
      key(input, { key: "Enter" });
      await settle();
      const findStep = take();
      key(input, { key: "Escape" });
      await settle();
      counts.take();
      const mark = [...document.querySelectorAll('mark[data-pii-status="pending"]')].find((m) => m.getBoundingClientRect().top > 300);
      mark.click();
      const button = await until(() => byText("[role=dialog] button", /^Confirm$/), "the popover");
      await settle();
      const popoverOpen = take();
      const id = mark.getAttribute("data-detection-id");
      button.click();
      await until(() => document.querySelector(`mark[data-detection-id="${CSS.escape(id)}"]`)?.getAttribute("data-pii-status") === "confirmed", "the confirmed mark");
      await settle();
      return { findStep, popoverOpen, confirm: take() };
    },

    /**
     * A one-letter query, typed into a freshly opened find bar, to the frame that paints its count,
     * then Next steps; `rounds` times, closing the bar with Escape in between. The query's figure
     * splits into the keystroke to the count in the page (the 120 ms settle, the search and the
     * render) and the count to its painted frame.
     */
    async find(letter = "e", rounds = 5, steps = 4) {
      const status = () => document.querySelector("[role=search] [role=status]")?.textContent ?? "";
      const query = [];
      const toCount = [];
      const toPaint = [];
      const stepTimes = [];
      let total = 0;
      let painting = -1;
      // Each round's frames (start+length of their rendering, from the keystroke) and, with
      // `--engine-calls`, the calls into the engine that may have forced style or layout.
      const anatomy = [];
      const timeCalls = window.__benchEngineCalls ? () => engineCalls.start() : () => undefined;
      const takeCalls = window.__benchEngineCalls ? () => engineCalls.stop() : () => undefined;
      takeLongTasks();
      for (let round = 0; round < rounds; round += 1) {
        key(window, { key: "f", ctrlKey: true });
        const input = await until(() => document.querySelector('input[aria-label="Find in document"]'), "the find bar");
        await painted();
        const stopFrames = frameTrace();
        timeCalls();
        const typed = now();
        const shown = whenMutated(document.body, () => /^\d+ \/ \d+$/.test(status()), "the count");
        setInput(input, letter);
        const counted = await shown;
        const paintedAt = await painted();
        const calls = takeCalls();
        const at = (time) => Math.round(time - typed);
        query.push(paintedAt - typed);
        toCount.push(counted - typed);
        toPaint.push(paintedAt - counted);
        anatomy.push({ counted: at(counted), painted: at(paintedAt), calls, frames: stopFrames().map(([start, end]) => `${at(start)}+${Math.round(end - start)}`).join(" ") });
        total = Number(status().split("/")[1]);
        for (let step = 0; step < steps; step += 1) {
          const before = status();
          const started = now();
          const moved = whenMutated(document.body, () => status() !== before, `the match after ${before} (step ${step})`);
          key(input, { key: "Enter" });
          await moved;
          stepTimes.push((await painted()) - started);
        }
        painting = typeof CSS !== "undefined" && CSS.highlights ? CSS.highlights.get("quelda-search")?.size ?? 0 : -1;
        key(input, { key: "Escape" });
        await until(() => !document.querySelector("[role=search]"), "the find bar closed");
        await painted();
      }
      return {
        matches: total,
        rangesPainted: painting,
        queryToPaintedCount: stats(query),
        queryToCountInPage: stats(toCount),
        countToPainted: stats(toPaint),
        settleDelay: 120,
        step: stats(stepTimes),
        longTasks: stats(takeLongTasks()),
        anatomy,
      };
    },
  };
})();
