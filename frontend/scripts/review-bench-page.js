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
        mark.click();
        const button = await until(() => byText("[role=dialog] button", /^Confirm$/), "the popover", 5000).catch((error) => {
          throw new Error(`${error.message} (run ${run}, focus on ${document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.tagName})`);
        });
        opening.push((await painted()) - clickedAt);
        const id = mark.getAttribute("data-detection-id");
        performance.clearResourceTimings();
        const started = now();
        const changed = whenMutated(
          document.body,
          () => document.querySelector(`mark[data-detection-id="${CSS.escape(id)}"]`)?.getAttribute("data-pii-status") === "confirmed",
          "the confirmed mark",
        );
        button.click();
        const mutatedAt = await changed;
        const paintedAt = await painted();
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
        ...(window.__reviewFrames ? { frames: takeFrames() } : {}),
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
    async popover(runs = 5) {
      const opening = [];
      const closing = [];
      for (let run = 0; run < runs; run += 1) {
        const mark = [...document.querySelectorAll('mark[data-pii-status="pending"]')].find((m) => {
          const r = m.getBoundingClientRect();
          return r.top > 300 && r.bottom < innerHeight - 100 && !m.className.includes("hidden-by");
        });
        let started = now();
        mark.click();
        const close = await until(() => document.querySelector('[role=dialog] button[aria-label="Close"]'), "the popover");
        opening.push((await painted()) - started);
        started = now();
        close.click();
        await until(() => !document.querySelector("[role=dialog]"), "the closed popover");
        closing.push((await painted()) - started);
      }
      return { open: stats(opening), close: stats(closing) };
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
        selectAll.click();
        await until(rowsShown, "the sidebar rows");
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
      const mark = [...document.querySelectorAll('mark[data-pii-status="pending"]')].find((m) => m.getBoundingClientRect().top > 300);
      mark.click();
      const button = await until(() => byText("[role=dialog] button", /^Confirm$/), "the popover");
      await settle();
      counts.take();
      const id = mark.getAttribute("data-detection-id");
      button.click();
      await until(() => document.querySelector(`mark[data-detection-id="${CSS.escape(id)}"]`)?.getAttribute("data-pii-status") === "confirmed", "the confirmed mark");
      await settle();
      return { findStep, confirm: take() };
    },

    /** A one-letter query: from the settled query to the painted count, then Next steps. */
    async find(letter = "e", steps = 10) {
      key(window, { key: "f", ctrlKey: true });
      const input = await until(() => document.querySelector('input[aria-label="Find in document"]'), "the find bar");
      const status = () => document.querySelector("[role=search] [role=status]")?.textContent ?? "";
      takeLongTasks();
      const typed = now();
      setInput(input, letter);
      await until(() => /^\d+ \/ \d+$/.test(status()), "the count");
      const counted = (await painted()) - typed;
      const total = Number(status().split("/")[1]);
      const stepTimes = [];
      for (let step = 0; step < steps; step += 1) {
        const before = status();
        const started = now();
        key(input, { key: "Enter" });
        await until(() => status() !== before, "the next match");
        stepTimes.push((await painted()) - started);
      }
      const painting = typeof CSS !== "undefined" && CSS.highlights ? CSS.highlights.get("quelda-search")?.size ?? 0 : -1;
      key(input, { key: "Escape" });
      return { matches: total, rangesPainted: painting, queryToPaintedCount: counted, settleDelay: 120, step: stats(stepTimes), longTasks: stats(takeLongTasks()) };
    },
  };
})();
