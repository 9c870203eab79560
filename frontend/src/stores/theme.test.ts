import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type Listener = () => void;

function stubSystemTheme(prefersDark: boolean) {
  const listeners: Listener[] = [];
  const query = {
    matches: prefersDark,
    addEventListener: (_: string, listener: Listener) => listeners.push(listener),
  };
  vi.stubGlobal("matchMedia", () => query);
  return {
    change(dark: boolean) {
      query.matches = dark;
      listeners.forEach((listener) => listener());
    },
  };
}

// init runs once per page, so every test loads the module afresh.
async function loadThemeStore() {
  vi.resetModules();
  return (await import("./theme")).useThemeStore;
}

beforeEach(() => {
  localStorage.clear();
  document.documentElement.classList.remove("dark");
});
afterEach(() => vi.unstubAllGlobals());

describe("theme store", () => {
  it.each([
    ["dark", false, "dark", "dark"],
    ["light", true, "light", "light"],
    ["system", true, "system", "dark"],
    ["blue", true, "system", "dark"],
    [null, false, "system", "light"],
  ])("reads stored %s (system dark: %s) as %s, resolved %s", async (stored, systemDark, theme, resolved) => {
    if (stored !== null) localStorage.setItem("quelda_theme", stored);
    stubSystemTheme(systemDark);
    const store = await loadThemeStore();
    store.getState().init();
    expect(store.getState()).toMatchObject({ theme, resolvedTheme: resolved });
    expect(document.documentElement.classList.contains("dark")).toBe(resolved === "dark");
  });

  it("follows the system only while the choice is system", async () => {
    const system = stubSystemTheme(false);
    const store = await loadThemeStore();
    store.getState().init();
    system.change(true);
    expect(store.getState().resolvedTheme).toBe("dark");
    store.getState().setTheme("light");
    system.change(false);
    system.change(true);
    expect(store.getState().resolvedTheme).toBe("light");
    expect(document.documentElement.classList.contains("dark")).toBe(false);
    expect(localStorage.getItem("quelda_theme")).toBe("light");
  });

  it("still applies a choice when storage fails", async () => {
    stubSystemTheme(false);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    const store = await loadThemeStore();
    store.getState().setTheme("dark");
    expect(document.documentElement.classList.contains("dark")).toBe(true);
    vi.restoreAllMocks();
  });
});
