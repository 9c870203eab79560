// The colour theme: the user's choice and what it resolves to. Applying it only toggles the
// root element's "dark" class; the style sheet's tokens do the rest.
import { create } from "zustand";

export type Theme = "system" | "light" | "dark";
export type ResolvedTheme = "light" | "dark";

const THEME_STORAGE_KEY = "quelda_theme";
const DARK_QUERY = "(prefers-color-scheme: dark)";

interface ThemeState {
  theme: Theme;
  resolvedTheme: ResolvedTheme;
  setTheme: (theme: Theme) => void;
  init: () => void;
}

export function resolveTheme(theme: Theme, systemPrefersDark: boolean): ResolvedTheme {
  if (theme === "system") return systemPrefersDark ? "dark" : "light";
  return theme;
}

function darkQuery(): MediaQueryList | undefined {
  return typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : undefined;
}

function readStoredTheme(): Theme {
  try {
    const stored = localStorage.getItem(THEME_STORAGE_KEY);
    return stored === "light" || stored === "dark" || stored === "system" ? stored : "system";
  } catch {
    return "system";
  }
}

function applyResolved(theme: Theme): ResolvedTheme {
  const resolved = resolveTheme(theme, darkQuery()?.matches ?? false);
  document.documentElement.classList.toggle("dark", resolved === "dark");
  return resolved;
}

let initialised = false;

export const useThemeStore = create<ThemeState>()((set, get) => ({
  theme: "system",
  resolvedTheme: "light",

  setTheme: (theme) => {
    try {
      localStorage.setItem(THEME_STORAGE_KEY, theme);
    } catch {
      // The choice still applies to this page.
    }
    set({ theme, resolvedTheme: applyResolved(theme) });
  },

  init: () => {
    if (initialised) return;
    initialised = true;
    const theme = readStoredTheme();
    set({ theme, resolvedTheme: applyResolved(theme) });
    darkQuery()?.addEventListener("change", () => {
      if (get().theme === "system") set({ resolvedTheme: applyResolved("system") });
    });
  },
}));
