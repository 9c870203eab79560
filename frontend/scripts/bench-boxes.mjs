#!/usr/bin/env node
// Figures of the text boxes and lists that grow with what a person brings: the paste box (a paste
// and typing, beside a bare text area holding the same text in the same engine), restoring a
// reply (button to the painted result) and the rule list (opening it, switching a rule), each on
// a small case and on the large one (1 MB, 22,000 placeholders, 500 rules). Run by hand, after
// `npm run build`:
//   node scripts/bench-boxes.mjs            in Debian's Chromium against the stand-in
//   node scripts/bench-boxes.mjs --shell    in the real shell window (needs QUELDA_SHELL_BIN,
//                                           QUELDA_BACKEND_BIN and an X display, e.g. xvfb-run)
//   --only rules                            only the named figures (paste, restore, rules; comma-separated)
// WebKit reports no long tasks: there the longest gap between frames stands for the longest task.
import { benchDocument, openChromium, openShell, pageScript } from "./benchPages.mjs";

const RULE_LIMIT = 500;
const PARTS = ["paste", "restore", "rules"];
const KEYSTROKES = 30;

// Runs in the page as a plain script (serialised), in Chromium and in the shell's web view, with
// now(), frame() and until() from pageScript in its scope.
function probe() {
  const byText = (selector, text) => [...document.querySelectorAll(selector)].find((e) => (e.textContent ?? "").trim() === text);
  const button = (text) => [...document.querySelectorAll("button:not([role=tab])")].find((b) => (b.textContent ?? "").trim() === text && !b.disabled);
  // Radix tabs switch on the pointer going down, not on a click.
  const press = (element) => {
    element.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, pointerType: "mouse" }));
    element.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
    element.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, button: 0, pointerType: "mouse" }));
    element.dispatchEvent(new MouseEvent("mouseup", { bubbles: true, button: 0 }));
    element.click();
  };
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0;

  function watch() {
    const gaps = [];
    let last = null;
    let running = true;
    const tick = (time) => {
      if (last !== null) gaps.push(time - last);
      last = time;
      if (running) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    const tasks = [];
    let observer = null;
    if (PerformanceObserver.supportedEntryTypes?.includes("longtask")) {
      observer = new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => e.duration)));
      observer.observe({ type: "longtask" });
    }
    return () => {
      running = false;
      if (observer) {
        tasks.push(...observer.takeRecords().map((e) => e.duration));
        observer.disconnect();
      }
      return { longestTask: observer ? Math.max(0, ...tasks) : "not reported by this engine", longestFrameGap: Math.max(0, ...gaps) };
    };
  }

  /** From act() to the painted frame after done() holds, with the longest task and frame gap meanwhile. */
  async function step(act, done, settleMs = 0) {
    const stop = watch();
    const started = now();
    await act();
    await done();
    await frame();
    // The frame's own style and layout run after its callbacks: the next task sees them done.
    await new Promise((resolve) => setTimeout(resolve, 0));
    const painted = now() - started;
    // Work scheduled after the paint (a deferred count, a list asked again) belongs to the step too.
    if (settleMs > 0) await new Promise((resolve) => setTimeout(resolve, settleMs));
    return { toPainted: painted, ...stop() };
  }

  const setValue = (box, text) => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(box, text);
    box.dispatchEvent(new Event("input", { bubbles: true }));
  };

  /** Keystrokes at the end of the box through the engine's own editing path, each to its painted frame. */
  async function typing(box, keystrokes) {
    box.focus();
    box.setSelectionRange(box.value.length, box.value.length);
    const each = [];
    const stop = watch();
    for (let i = 0; i < keystrokes; i += 1) {
      const started = now();
      document.execCommand("insertText", false, "x");
      await frame();
      await new Promise((resolve) => setTimeout(resolve, 0));
      each.push(now() - started);
    }
    return { medianKeystroke: median(each), ...stop() };
  }

  async function tab(name) {
    press(await until(() => [...document.querySelectorAll("[role=tab]")].find((e) => (e.textContent ?? "").trim() === name), `the ${name} tab`));
  }

  window.__boxesBench = {
    /** The intake's paste box against a bare text area of the same size, both given the text at once and typed into. */
    async paste(text, keystrokes) {
      await tab("Anonymize");
      const box = await until(() => document.querySelector("textarea"), "the paste box");
      const bare = document.createElement("textarea");
      bare.className = box.className;
      bare.style.cssText = "position:fixed;left:0;top:0;width:600px;z-index:9999";
      document.body.append(bare);
      const bareFigures = {
        paste: await step(() => setValue(bare, text), () => true, 300),
        typing: await typing(bare, keystrokes),
      };
      bare.remove();
      const count = () => [...document.querySelectorAll("span, p")].some((e) => e.childElementCount === 0 && /^[\d,.\u202f ]+ characters?$/.test(e.textContent ?? "") && Number((e.textContent ?? "").replace(/\D/g, "")) === text.length);
      const boxFigures = {
        paste: await step(() => setValue(box, text), () => until(() => button("Load Text") && count(), "Load Text and the count"), 300),
        typing: await typing(box, keystrokes),
      };
      setValue(box, "");
      await until(() => !button("Load Text"), "an empty box");
      return { bareTextArea: bareFigures, pasteBox: boxFigures };
    },

    /** De-anonymises the reply from the paste box: button to the painted result. */
    async restore(reply, lastLine) {
      await tab("De-Anonymize");
      // By its name: until the tab's code is in, the Anonymize tab's box may still be the page's.
      const box = await until(() => document.querySelector("textarea[aria-label='Paste text']"), "the restore box");
      setValue(box, reply);
      await until(() => button("De-Anonymize"), "the restore button");
      // A person presses the button on a box that shows the pasted reply: its painting (a second
      // or more for a megabyte in the real window) is the paste's cost, which `paste` measures,
      // not the restore's. Pressed in the same task, the restore's first frame would pay for it.
      await frame();
      await frame();
      await new Promise((resolve) => setTimeout(resolve, 0));
      // Where the time goes: the request (body, HTTP, the backend's work, the answer read and
      // parsed) against what the page does with the answer (render, style, layout, paint).
      const realFetch = window.fetch;
      let clicked = 0;
      let answerParsed = null;
      window.fetch = async (...args) => {
        const response = await realFetch(...args);
        if (!String(args[0]).includes("/anonymization/deanonymize")) return response;
        const json = response.json.bind(response);
        response.json = async () => {
          const body = await json();
          answerParsed = now() - clicked;
          return body;
        };
        return response;
      };
      let figures;
      try {
        figures = await step(
          () => {
            clicked = now();
            button("De-Anonymize").click();
          },
          () => until(() => [...document.querySelectorAll("[role=status]")].some((e) => /pseudonyms? restored/.test(e.textContent ?? "")) && document.querySelector("[aria-label='Restored (original data)']"), "the result", 600000),
        );
      } finally {
        window.fetch = realFetch;
      }
      figures.answerParsed = answerParsed;
      figures.answerToPainted = answerParsed === null ? null : figures.toPainted - answerParsed;
      // The far end: scrolled to, it shows the last restored line.
      const region = document.querySelector("[aria-label='Restored (original data)']");
      const scroller = [...region.querySelectorAll("*")].find((e) => e.scrollHeight > e.clientHeight + 1) ?? region;
      const farEnd = await step(
        () => (scroller.scrollTop = scroller.scrollHeight),
        () => until(() => region.innerText.includes(lastLine), "the last line"),
      );
      button("Start over").click();
      await until(() => document.querySelector("textarea[aria-label='Paste text']"), "the box again");
      return { buttonToResult: figures, scrollToFarEnd: farEnd };
    },

    /** Opens the rules in Settings and switches the last rule off and on. */
    async rules(ruleCount) {
      await tab("Anonymize");
      await tab("Settings");
      const detection = await until(() => byText("nav button", "Detection"), "the Detection group");
      const switches = () => document.querySelectorAll("[role=switch][aria-label='Rule enabled']");
      const open = await step(() => press(detection), () => until(() => switches().length > 0, "the rule list"));
      const lastTerm = `benchrule${String(ruleCount - 1).padStart(3, "0")}`;
      const row = () => [...document.querySelectorAll("li")].find((li) => li.textContent?.includes(lastTerm));
      // The last rule, scrolled to.
      const list = switches()[0].closest("ul");
      const scroller = [list, ...(function* parents(e) { for (let p = e.parentElement; p; p = p.parentElement) yield p; })(list)].find((e) => e.scrollHeight > e.clientHeight + 1 && getComputedStyle(e).overflowY !== "visible");
      await step(() => scroller && (scroller.scrollTop = scroller.scrollHeight), () => until(() => row(), "the last rule"));
      const toggle = async (to) =>
        step(
          () => row().querySelector("[role=switch]").click(),
          () => until(() => row()?.querySelector("[role=switch]")?.getAttribute("aria-checked") === to, `the switch ${to}`),
          500,
        );
      const off = await toggle("false");
      const on = await toggle("true");
      // The engine's own cost of the group: a copy of its elements put in its place at once, in a
      // box of the same size over the page, without any script of the app.
      const pane = list.closest("section").parentElement.parentElement.parentElement;
      const rect = pane.getBoundingClientRect();
      const copy = document.createElement("div");
      copy.className = pane.className;
      copy.style.cssText = `position:fixed;left:${rect.left}px;top:${rect.top}px;width:${rect.width}px;height:${rect.height}px;z-index:9999;background:hsl(var(--background))`;
      const html = pane.innerHTML;
      const general = byText("nav button", "General");
      press(general);
      await until(() => general.getAttribute("aria-current") === "page" && switches().length === 0, "the General group");
      await frame();
      const bareCopy = await step(() => {
        copy.innerHTML = html;
        document.body.append(copy);
      }, frame);
      copy.remove();
      return { open, switchOff: off, switchOn: on, bareCopyOfGroup: bareCopy };
    },
  };
  return true;
}

const PROBE = pageScript(probe, 10);

/** The stand-in's API from Node, as the page would call it. */
function apiOf(origin, headers) {
  return async (method, path, body) => {
    const response = await fetch(`${origin}/api${path}`, {
      method,
      headers: { "Content-Type": "application/json", ...headers },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`${method} ${path} answered ${response.status}: ${await response.text()}`);
    const type = response.headers.get("content-type") ?? "";
    return type.includes("json") ? response.json() : response.text();
  };
}

/** A reviewed-and-anonymised 1 MB document, whose anonymised text is the reply to restore. */
async function anonymisedReply(api) {
  const doc = await api("POST", "/documents/paste", { text: benchDocument(), filename: "bench.txt" });
  await api("POST", `/documents/${doc.id}/detect`);
  const result = await api("POST", `/documents/${doc.id}/anonymize`, {});
  return result.anonymized_text;
}

async function seedRules(api, count) {
  for (const rule of (await api("GET", "/rules")).rules) await api("DELETE", `/rules/${rule.id}`);
  for (let i = 0; i < count; i += 1) {
    await api("POST", "/rules", {
      term: `benchrule${String(i).padStart(3, "0")}`,
      kind: i % 2 ? "always_flag" : "never_flag",
      pii_type: i % 2 ? "ORGANIZATION" : null,
      case_sensitive: i % 3 === 0,
      whole_word: i % 5 !== 0,
      rule_type: "term",
      label: null,
    });
  }
}

function smallAndLarge(small, large) {
  const ratio = (a, b) => (typeof a === "number" && typeof b === "number" && a > 0 ? b / a : undefined);
  const pairs = {};
  const walk = (s, l, path) => {
    for (const key of Object.keys(l)) {
      if (typeof l[key] === "object" && l[key] !== null) walk(s?.[key] ?? {}, l[key], [...path, key]);
      else pairs[[...path, key].join(".")] = { small: s?.[key], large: l[key], ratio: ratio(s?.[key], l[key]) };
    }
  };
  walk(small, large, []);
  return pairs;
}

/** `--only a,b`: the parts to measure, all by default. */
function chosenParts() {
  const at = process.argv.indexOf("--only");
  const names = at >= 0 ? process.argv[at + 1].split(",") : PARTS;
  for (const name of names) if (!PARTS.includes(name)) throw new Error(`no part "${name}": ${PARTS.join(", ")}`);
  return new Set(names);
}

/** The chosen figures on the small and the large case in one page; evaluate runs an expression in it. */
async function measure(evaluate, api, reload) {
  const parts = chosenParts();
  const text = benchDocument();
  const reply = parts.has("restore") ? await anonymisedReply(api) : "";
  const placeholders = (reply.match(/\[[A-Z][A-Z_]*_\d+\]/g) ?? []).length;
  const smallReply = reply.split("\n").slice(0, 20).join("\n");
  await seedRules(api, 5);
  await reload();
  await evaluate(PROBE);
  const letter = text.split("\n").slice(0, 20).join("\n");
  const figures = { placeholdersInReply: placeholders };
  if (parts.has("paste")) {
    console.error("measuring the paste box");
    figures.paste = smallAndLarge(
      await evaluate(`window.__boxesBench.paste(${JSON.stringify(letter)}, ${KEYSTROKES})`),
      await evaluate(`window.__boxesBench.paste(${JSON.stringify(text)}, ${KEYSTROKES})`),
    );
  }
  if (parts.has("restore")) {
    console.error(`restoring a reply of ${reply.length} characters with ${placeholders} placeholders`);
    const lastLine = (body) => benchDocument().split("\n")[body.split("\n").length - 1];
    figures.restore = smallAndLarge(
      await evaluate(`window.__boxesBench.restore(${JSON.stringify(smallReply)}, ${JSON.stringify(lastLine(smallReply))})`),
      await evaluate(`window.__boxesBench.restore(${JSON.stringify(reply)}, ${JSON.stringify(lastLine(reply))})`),
    );
  }
  if (!parts.has("rules")) return figures;
  console.error("the rule list");
  const fewRules = await evaluate("window.__boxesBench.rules(5)");
  await seedRules(api, RULE_LIMIT);
  await reload();
  await evaluate(PROBE);
  figures.rules = smallAndLarge(fewRules, await evaluate(`window.__boxesBench.rules(${RULE_LIMIT})`));
  return figures;
}

async function inChromium() {
  const { page, origin, close } = await openChromium();
  try {
    const reload = async () => {
      await page.reload();
      await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
    };
    return await measure((expression) => page.evaluate(expression), apiOf(origin, {}), reload);
  } finally {
    await close();
  }
}

async function inShell() {
  const { retryUntil } = await import("../../e2e/support/shell-driver.mjs");
  const { evaluate, close } = await openShell();
  try {
    const port = await evaluate("window.__QUELDA__.invoke('get_backend_port')");
    const token = await evaluate("window.__QUELDA__.invoke('get_api_token')");
    const reload = async () => {
      await evaluate("(document.documentElement.setAttribute('data-before-reload', ''), setTimeout(() => location.reload(), 0), true)");
      await retryUntil(
        async () => ((await evaluate("!document.documentElement.hasAttribute('data-before-reload') && !!document.querySelector('[role=tab]')").catch(() => false)) ? true : undefined),
        120_000,
        "the reloaded main view",
      );
    };
    return await measure(evaluate, apiOf(`http://127.0.0.1:${port}`, { "X-Quelda-Token": token }), reload);
  } finally {
    await close();
  }
}

const figures = process.argv.includes("--shell") ? await inShell() : await inChromium();
const round = (value) => (typeof value === "number" ? Math.round(value * 10) / 10 : value);
console.log(JSON.stringify(figures, (_, value) => round(value), 2));
