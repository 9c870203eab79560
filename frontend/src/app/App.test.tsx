import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import i18n from "@/i18n";
import type { SettingsRecord } from "@/lib/api/types";
import { connectTo, disconnect, json } from "@/test/backend";
import { startLoopbackServer, type LoopbackServer } from "@/test/loopbackServer";
import { resetStores } from "@/test/resetStores";
import { useSettingsStore } from "@/stores/settings";
import { useUIStore } from "@/stores/ui";
import { App } from "./App";
import { AppErrorBoundary } from "./AppErrorBoundary";

// The tour's modal layer would hide the main view from these tests whenever the onboarding is
// not done; the tour has tests of its own.
vi.mock("@/onboarding/OnboardingTour", () => ({ default: () => null }));

const settings = (extra: Partial<SettingsRecord> = {}) => ({
  ui_language: "en",
  default_threshold: "0.5",
  // The hints wait for the onboarding; tests of the hints turn it on.
  onboarding_completed: "false",
  key_backup_done: "false",
  crash_reporting_enabled: "false",
  crash_hint_shown: "false",
  crash_reporting_available: true,
  ...extra,
});

const allModelsPresent = { models: { ner: { downloaded: true, size_mb: 10, model_type: "ner_gliner2" } }, total_download_mb: 0 };

let server: LoopbackServer;
beforeAll(async () => {
  server = await startLoopbackServer();
});
afterAll(() => server.close());

beforeEach(async () => {
  resetStores();
  localStorage.clear();
  await i18n.changeLanguage("en");
  connectTo(server);
  server.requests.length = 0;
  server.reply("/api/models/status", json(allModelsPresent));
  server.reply("/api/settings", json(settings()));
  server.reply("/api/projects", json([]));
  server.reply("/api/security/status", json({ has_key: false, key_recovery_needed: false }));
});
afterEach(disconnect);

const requested = (method: string, path: string) =>
  server.requests.filter((r) => r.method === method && r.url === path);

describe("App", () => {
  it("shows the start screen while the backend is starting, and the main view once ready", async () => {
    const { rerender } = render(<App backendState="starting" />);
    expect(screen.getByText("Starting…")).toBeTruthy();
    expect(server.requests).toHaveLength(0);
    rerender(<App backendState="ready" />);
    expect(await screen.findByRole("tab", { name: "Anonymize" })).toBeTruthy();
    expect(screen.getByRole("tab", { name: "De-Anonymize" })).toBeTruthy();
    expect(screen.getByRole("tab", { name: "Settings" })).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Quelda" })).toBeTruthy();
    // The settings and the projects are read side by side, each on its own connection: either
    // request can reach the server first.
    await waitFor(() => {
      expect(requested("GET", "/api/projects")).toHaveLength(1);
      expect(requested("GET", "/api/settings")).toHaveLength(1);
    });
  });

  it("renders the main view outside the shell when nothing answers", async () => {
    disconnect();
    render(<App />);
    expect(await screen.findByRole("tab", { name: "Anonymize" })).toBeTruthy();
    expect(await screen.findByText("v1.0.3")).toBeTruthy();
  });

  it("uses up a request to download the models again", async () => {
    localStorage.setItem("quelda_redownload_models", "1");
    render(<App backendState="ready" />);
    // The download screen shows its completion (every model is present) before the main view.
    expect(await screen.findByText("All models downloaded!")).toBeTruthy();
    expect(localStorage.getItem("quelda_redownload_models")).toBeNull();
    expect(await screen.findByRole("tab", { name: "Anonymize" })).toBeTruthy();
  });

  it("shows the key backup hint inside the shell and then no crash hint", async () => {
    server.reply("/api/settings", json(settings({ onboarding_completed: "true" })));
    server.reply("/api/security/status", json({ has_key: true, key_recovery_needed: false }));
    render(<App backendState="ready" />);
    expect(await screen.findByText(/Back up your encryption key/)).toBeTruthy();
    expect(screen.getByText("Back up now")).toBeTruthy();
    expect(requested("PUT", "/api/settings")).toHaveLength(0);
    expect(screen.queryByText(/content-free crash reports/)).toBeNull();
  });

  it("stores the crash hint as shown before showing it, and its action opens the privacy settings", async () => {
    server.reply("/api/settings", json(settings({ onboarding_completed: "true" })));
    server.reply("/api/security/status", { status: 500, body: "" });
    render(<App backendState="ready" />);
    const hint = await screen.findByText(/Quelda can send content-free crash reports/);
    expect(hint).toBeTruthy();
    expect(JSON.parse(requested("PUT", "/api/settings")[0].body.toString())).toEqual({ crash_hint_shown: "true" });
    fireEvent.click(screen.getByText("Review in Settings"));
    expect(useUIStore.getState()).toMatchObject({ activeTab: "settings", settingsGroup: "privacy" });
  });

  it("holds the hints back until the onboarding is completed in the same page", async () => {
    server.reply("/api/security/status", json({ has_key: true, key_recovery_needed: false }));
    render(<App backendState="ready" />);
    await waitFor(() => expect(useSettingsStore.getState().isLoaded).toBe(true));
    await waitFor(() => expect(requested("GET", "/api/projects")).toHaveLength(1));
    expect(requested("GET", "/api/security/status")).toHaveLength(0);
    act(() => useSettingsStore.setState({ onboardingCompleted: true }));
    // The request first, and any number of hints: the toast library keeps an earlier test's hint
    // on screen for a while.
    await waitFor(() => expect(requested("GET", "/api/security/status")).toHaveLength(1));
    expect(await screen.findAllByText(/Back up your encryption key/)).not.toHaveLength(0);
  });

  it("shows the De-Anonymize dot after a copy for the model until that tab is opened", async () => {
    render(<App backendState="ready" />);
    await screen.findByRole("tab", { name: "Anonymize" });
    expect(screen.queryByTestId("bridge-dot")).toBeNull();
    act(() => useUIStore.getState().markCopiedForLLM());
    expect(screen.getByTestId("bridge-dot")).toBeTruthy();
    // Radix tabs switch on mouse down.
    fireEvent.mouseDown(screen.getByRole("tab", { name: "De-Anonymize" }));
    expect(useUIStore.getState().activeTab).toBe("deanonymize");
    expect(screen.queryByTestId("bridge-dot")).toBeNull();
  });
});

describe("AppErrorBoundary", () => {
  it("replaces a failed tree by the error screen", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    function Broken(): never {
      throw new Error("render failed");
    }
    render(
      <AppErrorBoundary>
        <Broken />
      </AppErrorBoundary>,
    );
    expect(screen.getByText("Something went wrong")).toBeTruthy();
    expect(screen.getByText("Reload Quelda")).toBeTruthy();
    vi.restoreAllMocks();
  });
});
