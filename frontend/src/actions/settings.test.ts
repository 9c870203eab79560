import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import i18n from "@/i18n";
import { api } from "@/lib/api/client";
import type { SettingsRecord } from "@/lib/api/types";
import { setBackendPort } from "@/lib/api/connection";
import { json, loopbackBackend } from "@/test/backend";
import type { LoopbackServer } from "@/test/loopbackServer";
import { installFakeBridge } from "@/test/fakeBridge";
import { useDetectionStore } from "@/stores/detection";
import { useSettingsStore } from "@/stores/settings";
import { thresholdText } from "@/settings/saveSetting";
import { applySettingsSetup, firstStartLanguage, loadSettings, updateSetting } from "./settings";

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

const backend = loopbackBackend();
let server: LoopbackServer;
beforeEach(() => {
  server = backend.server;
  localStorage.clear();
});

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

describe("wire forms", () => {
  it.each<[Parameters<typeof updateSetting>[0], Parameters<typeof updateSetting>[1], unknown]>([
    ["ui_language", "de", "de"],
    ["detection_language", "both", "both"],
    ["detection_depth", "fast", "fast"],
    ["default_threshold", thresholdText(0.1 * 6), "0.6"],
    ["default_threshold", thresholdText(0.55), "0.55"],
    ["default_threshold", thresholdText(0), "0"],
    ["default_pii_types", ["IBAN", "PERSON"], ["IBAN", "PERSON"]],
    ["compute_profile_override", "", ""],
    ["compute_profile_override", "ultra", "ultra"],
    ["onboarding_completed", false, "false"],
    ["roundtrip_guide_completed", true, "true"],
    ["key_backup_done", true, "true"],
    ["crash_reporting_enabled", false, "false"],
    ["crash_hint_shown", true, "true"],
  ])("%s = %j is sent alone as %j", async (key, value, wire) => {
    server.reply("/api/settings", json(record));
    await updateSetting(key, value);
    expect(JSON.parse(server.requests.at(-1)!.body.toString())).toEqual({ [key]: wire });
  });
});

interface HeldRequest {
  method: string;
  body: unknown;
  /** How many earlier requests had been answered when this one arrived. */
  answeredBefore: number;
  answer: (record: SettingsRecord) => void;
  /** Ends the connection without an answer, as a dropped connection does after the backend stored the change. */
  drop: () => void;
}

/** A backend whose every answer waits until the test gives it; requests are handed out as they arrive. */
async function answerWhenTold(): Promise<{ next: () => Promise<HeldRequest>; close: () => Promise<void> }> {
  const arrived: HeldRequest[] = [];
  const waiting: ((request: HeldRequest) => void)[] = [];
  let answered = 0;
  const held = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk: Buffer) => (body += chunk.toString()));
    request.on("end", () => {
      const entry: HeldRequest = {
        method: request.method ?? "",
        body: body === "" ? null : JSON.parse(body),
        answeredBefore: answered,
        answer: (answer) => {
          answered += 1;
          response.setHeader("Content-Type", "application/json");
          response.end(JSON.stringify(answer));
        },
        drop: () => {
          answered += 1;
          response.socket?.destroy();
        },
      };
      const taker = waiting.shift();
      if (taker) taker(entry);
      else arrived.push(entry);
    });
  });
  await new Promise<void>((resolve) => held.listen(0, "localhost", resolve));
  setBackendPort((held.address() as AddressInfo).port);
  return {
    next: () => {
      const entry = arrived.shift();
      return entry ? Promise.resolve(entry) : new Promise((resolve) => waiting.push(resolve));
    },
    close: () =>
      new Promise((resolve) => {
        held.closeAllConnections();
        held.close(() => resolve());
      }),
  };
}

describe("changes that are still on their way", () => {
  const shownTypes = () => settings().pendingChanges.default_pii_types ?? settings().defaultPiiTypes;

  it("sends a change only once the one before it is answered, shows the newest choice meanwhile, and settles on the last answer", async () => {
    const backend = await answerWhenTold();
    try {
      const first = updateSetting("default_pii_types", ["PERSON", "EMAIL", "IBAN"]);
      const firstRequest = await backend.next();
      const second = updateSetting("default_pii_types", ["PERSON", "EMAIL", "IBAN", "PHONE"]);
      expect(shownTypes()).toEqual(["PERSON", "EMAIL", "IBAN", "PHONE"]);

      // The first answer is the newest state there is, but the second change is newer still.
      firstRequest.answer({ ...record, default_pii_types: ["PERSON", "EMAIL", "IBAN"], default_threshold: "0.6" });
      expect(await first).toBe(true);
      expect(settings().defaultThreshold).toBe(0.6);
      expect(shownTypes()).toEqual(["PERSON", "EMAIL", "IBAN", "PHONE"]);

      // Sent side by side, the second could have been stored before the first.
      const secondRequest = await backend.next();
      expect(secondRequest.answeredBefore).toBe(1);
      secondRequest.answer({ ...record, default_pii_types: ["PERSON", "EMAIL", "IBAN", "PHONE"] });
      expect(await second).toBe(true);
      expect(settings().pendingChanges).toEqual({});
      expect(settings().defaultPiiTypes).toEqual(["PERSON", "EMAIL", "IBAN", "PHONE"]);
    } finally {
      await backend.close();
    }
  });

  it("asks for the settings after a change only once the change is answered, so the load holds it", async () => {
    const backend = await answerWhenTold();
    try {
      const change = updateSetting("default_pii_types", ["PERSON", "EMAIL", "IBAN"]);
      const put = await backend.next();
      const load = loadSettings();
      put.answer({ ...record, default_pii_types: ["PERSON", "EMAIL", "IBAN"], default_threshold: "0.7" });
      expect(await change).toBe(true);
      const get = await backend.next();
      expect([put.method, get.method, get.answeredBefore]).toEqual(["PUT", "GET", 1]);
      // A preset applied by another window meanwhile: the load shows it.
      get.answer({ ...record, default_pii_types: ["PERSON"], default_threshold: "0.3" });
      expect(await load).toBe(true);
      expect([shownTypes(), settings().defaultThreshold]).toEqual([["PERSON"], 0.3]);
      expect(useDetectionStore.getState().confidenceThreshold).toBe(0.3);
    } finally {
      await backend.close();
    }
  });

  it("shows the stored value again when the change is refused", async () => {
    server.reply("/api/settings", json(record));
    await loadSettings();
    server.reply("/api/settings", { status: 422, body: JSON.stringify({ detail: "bad" }) });
    expect(await updateSetting("default_pii_types", ["IBAN"])).toBe(false);
    expect(shownTypes()).toEqual(["PERSON", "EMAIL"]);
  });
});

describe("what a stored value sets off, whichever answer brings it", () => {
  // The first change reaches the backend, but its answer is lost on the way back; the next
  // change's answer is the first to bring the value.
  it.each<[string, Parameters<typeof updateSetting>, Partial<SettingsRecord>, () => unknown, unknown]>([
    ["the interface language switches", ["ui_language", "de"], { ui_language: "de" }, () => [i18n.language, localStorage.getItem("quelda_language")], ["de", "de"]],
    ["the review takes the default threshold", ["default_threshold", "0.8"], { default_threshold: "0.8" }, () => useDetectionStore.getState().confidenceThreshold, 0.8],
  ])("%s", async (_, [key, value], stored, effect, expected) => {
    server.reply("/api/settings", json(record));
    await loadSettings();
    const backend = await answerWhenTold();
    try {
      const lost = updateSetting(key, value);
      const next = updateSetting("detection_depth", "thorough");
      (await backend.next()).drop();
      expect(await lost).toBe(false);
      (await backend.next()).answer({ ...record, ...stored, detection_depth: "thorough" });
      expect(await next).toBe(true);
      expect(effect()).toEqual(expected);
    } finally {
      await backend.close();
    }
  });

  it("leaves the review's own threshold alone when an answer brings the stored one unchanged", async () => {
    server.reply("/api/settings", json(record));
    await loadSettings();
    // The person moved the review's slider for this document.
    useDetectionStore.getState().setConfidenceThreshold(0.9);
    await updateSetting("detection_depth", "thorough");
    expect(useDetectionStore.getState().confidenceThreshold).toBe(0.9);
  });
});

describe("a whole setup applied at once", () => {
  const preset = { default_pii_types: ["PERSON", "IBAN"], default_threshold: "0.5", detection_language: "both", detection_depth: "thorough" };

  it("shows the setup while it is applied, and a tick made meanwhile builds on it", async () => {
    const backend = await answerWhenTold();
    try {
      const applying = applySettingsSetup(preset, () => api.profiles.applyPreset(["PERSON", "IBAN"], 0.5, "both", "thorough"));
      const apply = await backend.next();
      expect(settings().pendingChanges).toEqual(preset);
      const tick = updateSetting("default_pii_types", [...(settings().pendingChanges.default_pii_types as string[]), "EMAIL"]);
      apply.answer({ rules_disabled: 0 } as unknown as SettingsRecord);
      // The tick was made before the settings are read back, so it goes first.
      const put = await backend.next();
      expect(put.body).toEqual({ default_pii_types: ["PERSON", "IBAN", "EMAIL"] });
      put.answer({ ...record, ...preset, default_pii_types: ["PERSON", "IBAN", "EMAIL"] } as SettingsRecord);
      expect(await tick).toBe(true);
      (await backend.next()).answer({ ...record, ...preset, default_pii_types: ["PERSON", "IBAN", "EMAIL"] } as SettingsRecord);
      await applying;
      expect(settings().defaultPiiTypes).toEqual(["PERSON", "IBAN", "EMAIL"]);
      expect(settings().pendingChanges).toEqual({});
    } finally {
      await backend.close();
    }
  });

  it("takes the applied values when the settings cannot be read back, instead of keeping the old setup", async () => {
    server.reply("/api/settings", json(record));
    await loadSettings();
    server.reply("/api/profiles/apply-preset", json({ rules_disabled: 0 }));
    server.reply("/api/settings", { status: 500, body: "{}" });
    await applySettingsSetup(preset, () => api.profiles.applyPreset(["PERSON", "IBAN"], 0.5, "both", "thorough"));
    expect(server.requests.filter((r) => r.method === "GET").length).toBeGreaterThan(2);
    expect(settings()).toMatchObject({ defaultPiiTypes: ["PERSON", "IBAN"], defaultThreshold: 0.5, detectionLanguage: "both", detectionDepth: "thorough", pendingChanges: {} });
    expect(useDetectionStore.getState().confidenceThreshold).toBe(0.5);
  });

  it("shows the stored setup again when the apply is refused", async () => {
    server.reply("/api/settings", json(record));
    await loadSettings();
    server.reply("/api/profiles/apply-preset", { status: 500, body: "{}" });
    await expect(applySettingsSetup(preset, () => api.profiles.applyPreset(["PERSON", "IBAN"], 0.5, "both", "thorough"))).rejects.toThrow();
    expect(settings()).toMatchObject({ defaultPiiTypes: ["PERSON", "EMAIL"], detectionDepth: "fast", pendingChanges: {} });
  });
});

describe("the interface language on a first start", () => {
  it.each<[string, Partial<SettingsRecord>, boolean, string, string | null]>([
    ["a German system on a first start writes German", { ui_language: "en" }, true, "de", "de"],
    ["a regional form counts as its language", { ui_language: "en" }, true, "de-CH", "de"],
    ["nothing to write when the backend already agrees", { ui_language: "de" }, true, "de", null],
    ["a stored choice in the page lets the backend win", { ui_language: "en" }, false, "de", null],
    ["a backend that completed the tour wins", { ui_language: "en", onboarding_completed: "true" }, true, "de", null],
    ["a backend set to German on purpose keeps it on an English system", { ui_language: "de" }, true, "en", null],
  ])("%s", (_, change, firstStart, current, expected) => {
    expect(firstStartLanguage({ ...record, onboarding_completed: "false", ...change }, firstStart, current)).toBe(expected);
  });
});

describe("a first start whose language the backend did not take", () => {
  afterEach(() => vi.restoreAllMocks());

  /** A German desktop in the shell on its first start, whose backend refuses the first write of a language. */
  function germanFirstStart() {
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["de-DE"]);
    const shell = { firstStart: true };
    const bridge = installFakeBridge();
    bridge.handle("is_first_start", () => shell.firstStart);
    bridge.handle("end_first_start", () => void (shell.firstStart = false));
    const stored: Record<string, unknown> = { ...record, ui_language: "en", onboarding_completed: "false" };
    let refused = false;
    server.handle("/api/settings", (request, response) => {
      const change = request.method === "PUT" ? (JSON.parse(request.body.toString()) as Record<string, unknown>) : {};
      if ("ui_language" in change && !refused) {
        refused = true;
        response.writeHead(503, { "Content-Type": "application/json" });
        return response.end("{}");
      }
      Object.assign(stored, change);
      response.writeHead(200, { "Content-Type": "application/json" });
      response.end(JSON.stringify(stored));
    });
    return { shell, stored };
  }

  it("keeps the desktop's language when a later answer brings the backend's default, and sends it again", async () => {
    const { shell, stored } = germanFirstStart();
    await loadSettings();
    expect(i18n.language).toBe("de");
    expect(shell.firstStart).toBe(true);

    // The tour is skipped: the answer holds the backend's English.
    await updateSetting("onboarding_completed", true);
    expect(i18n.language).toBe("de");
    expect(settings().uiLanguage).toBe("de");
    expect(stored.ui_language).toBe("de");
    expect(shell.firstStart).toBe(false);
  });

  it("keeps the person's own choice over the desktop's, then and at the next start", async () => {
    const { shell, stored } = germanFirstStart();
    await loadSettings();
    expect(i18n.language).toBe("de");

    await updateSetting("ui_language", "en");
    await updateSetting("onboarding_completed", false);
    expect(i18n.language).toBe("en");
    expect(shell.firstStart).toBe(false);
    await loadSettings();
    expect(stored.ui_language).toBe("en");
    expect(i18n.language).toBe("en");
  });
});
