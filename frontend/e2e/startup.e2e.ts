// The boot inside a shell, in Chromium: a page bridge stands in for the shell's native side and
// answers the four shell commands, so the start, failed and stopped screens show in a real browser.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { chromiumBrowser, screenshotPath, startStandin, type Standin } from "./harness";

const browser = chromiumBrowser();
let standin: Standin;

beforeAll(async () => {
  standin = await startStandin();
  // Inside the shell the onboarding tour's mark is the backend's setting.
  await standin.putSetting("onboarding_completed", "true");
});
afterAll(async () => {
  await browser.close();
  await standin.stop();
});

interface BridgeScript {
  port: number;
  ready: "yes" | "no" | "broken";
}

/** Installs the page bridge before the page's scripts run; `__emit` sends a shell event. */
function installBridge({ port, ready }: BridgeScript): void {
  const listeners = new Map<string, ((message: unknown) => void)[]>();
  const answers: Record<string, () => unknown> = {
    get_backend_port: () => port,
    get_api_token: () => "e2e-token",
    frontend_booted: () => null,
    is_backend_ready: () => {
      if (ready === "broken") throw "bridge broken";
      return ready === "yes";
    },
    "plugin:app|version": () => "9.9.9",
  };
  const w = window as unknown as Record<string, unknown>;
  w.__QUELDA__ = {
    invoke: async (command: string) => {
      const answer = answers[command];
      if (!answer) throw `Command ${command} not found`;
      return answer();
    },
    listen: async (event: string, handler: (message: unknown) => void) => {
      listeners.set(event, [...(listeners.get(event) ?? []), handler]);
      return () => undefined;
    },
  };
  w.__emit = (event: string, payload: unknown) =>
    (listeners.get(event) ?? []).forEach((handler) => handler({ event, id: 1, payload }));
}

/**
 * Opens the app in a page with the bridge. The backend's health answers come at once (false), never
 * (true), or once the given promise has settled.
 */
async function openInShell(bridge: Omit<BridgeScript, "port">, holdHealth: boolean | Promise<void>): Promise<Page> {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript(installBridge, { ...bridge, port: standin.port });
  if (holdHealth === true) await page.route("**/api/health", () => undefined);
  else if (holdHealth) {
    const released = holdHealth;
    await page.route("**/api/health", async (route) => {
      await released;
      await route.continue().catch(() => undefined);
    });
  }
  // The shell's backend origin is http://localhost:<port>; the page comes from the same origin.
  await page.goto(`http://localhost:${standin.port}/`);
  return page;
}

describe("boot inside a shell", () => {
  it("shows the start screen until the health poll answers, then the main view", async () => {
    // The poll's answers wait until the start screen has been seen: on a busy machine the page
    // could otherwise boot, poll and leave it while the test is still opening the page.
    let release!: () => void;
    const page = await openInShell({ ready: "no" }, new Promise<void>((resolve) => (release = resolve)));
    await page.getByText("Starting…").waitFor();
    await page.screenshot({ path: screenshotPath("start-screen") });
    release();
    await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
    expect(await page.getByText("v9.9.9").isVisible()).toBe(true);
  });

  it("shows the main view when the shell reports readiness", async () => {
    const page = await openInShell({ ready: "no" }, true);
    await page.getByText("Starting…").waitFor();
    await page.evaluate(() => (window as unknown as { __emit: (e: string, p: unknown) => void }).__emit("backend-ready", 1));
    await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
  });

  it("shows the failed screen on backend-failed", async () => {
    const page = await openInShell({ ready: "no" }, true);
    await page.getByText("Starting…").waitFor();
    await page.evaluate(() => (window as unknown as { __emit: (e: string, p: unknown) => void }).__emit("backend-failed", null));
    await page.getByText("Quelda couldn't start").waitFor();
    // The shell said the start failed: nothing was late, so nothing blames a time-out.
    await page.getByText(/^The background service could not be started\./).waitFor();
    expect(await page.getByText(/respond in time/).count()).toBe(0);
    expect(await page.getByRole("button", { name: "Open Logs Folder" }).isVisible()).toBe(true);
    await page.screenshot({ path: screenshotPath("failed-screen") });
  });

  it("shows the failed screen when the bridge does not answer", async () => {
    const page = await openInShell({ ready: "broken" }, true);
    await page.getByText("Quelda couldn't start").waitFor();
  });

  it("shows the stopped screen when the backend dies after it was ready", async () => {
    const page = await openInShell({ ready: "yes" }, true);
    await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
    await page.evaluate(() => (window as unknown as { __emit: (e: string, p: unknown) => void }).__emit("backend-died", null));
    await page.getByText("Quelda stopped unexpectedly").waitFor();
    await page.screenshot({ path: screenshotPath("died-screen") });
  });

  it("cancels the browser's context menu except in editable fields", async () => {
    const page = await openInShell({ ready: "yes" }, true);
    await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();
    const cancelled = await page.evaluate(() => {
      const field = document.createElement("textarea");
      document.body.append(field);
      const rightClick = (target: Element) => !target.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
      return [rightClick(document.querySelector("h1")!), rightClick(field)];
    });
    expect(cancelled).toEqual([true, false]);
  });
});
