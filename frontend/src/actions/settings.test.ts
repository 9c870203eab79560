import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import i18n from "@/i18n";
import type { SettingsRecord } from "@/lib/api/types";
import { connectTo, disconnect, json } from "@/test/backend";
import { startLoopbackServer, type LoopbackServer } from "@/test/loopbackServer";
import { resetStores } from "@/test/resetStores";
import { useDetectionStore } from "@/stores/detection";
import { useSettingsStore } from "@/stores/settings";
import { loadSettings, updateSetting } from "./settings";

const record: SettingsRecord = {
  ui_language: "en",
  detection_language: "de",
  default_threshold: "0.7",
  default_pii_types: ["PERSON", "EMAIL"],
  compute_profile_override: "standard",
  onboarding_completed: "true",
  roundtrip_guide_completed: "false",
  key_backup_done: "TRUE" as "true",
  detection_depth: "fast",
  crash_reporting_enabled: "true",
  crash_hint_shown: "false",
  system_ram_gb: 16,
  detected_profile: "performance",
  gpu_available: true,
  crash_reporting_available: "true" as unknown as boolean,
};

let server: LoopbackServer;
beforeAll(async () => {
  server = await startLoopbackServer();
});
afterAll(() => server.close());
beforeEach(async () => {
  resetStores();
  connectTo(server);
  await i18n.changeLanguage("en");
  localStorage.clear();
});
afterEach(disconnect);

const settings = () => useSettingsStore.getState();

describe("loadSettings", () => {
  it("copies every key into its field and sets the review threshold", async () => {
    server.reply("/api/settings", json(record));
    await loadSettings();
    expect(settings()).toMatchObject({
      uiLanguage: "en",
      detectionLanguage: "de",
      defaultThreshold: 0.7,
      defaultPiiTypes: ["PERSON", "EMAIL"],
      computeProfileOverride: "standard",
      onboardingCompleted: true,
      roundTripGuideCompleted: false,
      keyBackupDone: false,
      detectionDepth: "fast",
      crashReportingEnabled: true,
      systemRamGb: 16,
      detectedProfile: "performance",
      gpuAvailable: true,
      // Only the JSON value true counts.
      crashReportingAvailable: false,
      isLoaded: true,
    });
    expect(useDetectionStore.getState().confidenceThreshold).toBe(0.7);
  });

  it("reads a threshold that is not a number as 0.5", async () => {
    server.reply("/api/settings", json({ ...record, default_threshold: "abc" }));
    useDetectionStore.setState({ confidenceThreshold: 0.9 });
    await loadSettings();
    expect(settings().defaultThreshold).toBe(0.5);
    expect(useDetectionStore.getState().confidenceThreshold).toBe(0.5);
  });

  it("lets the backend's interface language win and mirrors it into storage", async () => {
    server.reply("/api/settings", json({ ...record, ui_language: "de" }));
    await loadSettings();
    expect(i18n.language).toBe("de");
    expect(localStorage.getItem("quelda_language")).toBe("de");
    expect(i18n.t("tabs.settings")).toBe("Einstellungen");
  });

  it("marks only isLoaded when the backend fails", async () => {
    server.reply("/api/settings", { status: 500, body: "boom" });
    await loadSettings();
    expect(settings().isLoaded).toBe(true);
    expect(settings().defaultThreshold).toBe(0.5);
  });
});

describe("updateSetting", () => {
  it("sends one key in its wire form and takes the answer, except the machine facts", async () => {
    useSettingsStore.setState({ systemRamGb: 8, detectedProfile: "light", gpuAvailable: false, isLoaded: true });
    server.reply("/api/settings", json({ ...record, onboarding_completed: "true" }));
    expect(await updateSetting("onboarding_completed", true)).toBe(true);
    const request = server.requests.at(-1)!;
    expect(request.method).toBe("PUT");
    expect(JSON.parse(request.body.toString())).toEqual({ onboarding_completed: "true" });
    expect(settings()).toMatchObject({ onboardingCompleted: true, systemRamGb: 8, detectedProfile: "light", gpuAvailable: false });
  });

  it("sends the threshold as decimal text and moves the review threshold", async () => {
    server.reply("/api/settings", json({ ...record, default_threshold: "0.35" }));
    await updateSetting("default_threshold", 0.35);
    expect(JSON.parse(server.requests.at(-1)!.body.toString())).toEqual({ default_threshold: "0.35" });
    expect(useDetectionStore.getState().confidenceThreshold).toBe(0.35);
  });

  it("switches the interface language and stores it", async () => {
    server.reply("/api/settings", json({ ...record, ui_language: "de" }));
    await updateSetting("ui_language", "de");
    expect(i18n.language).toBe("de");
    expect(localStorage.getItem("quelda_language")).toBe("de");
  });

  it("gives false and changes nothing when the backend refuses", async () => {
    server.reply("/api/settings", { status: 422, body: JSON.stringify({ detail: "bad" }) });
    const before = settings();
    expect(await updateSetting("ui_language", "de")).toBe(false);
    expect(settings()).toEqual(before);
    expect(i18n.language).toBe("en");
  });
});
