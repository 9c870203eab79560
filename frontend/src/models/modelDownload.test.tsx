import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, onTestFinished, vi } from "vitest";
import type { ModelInfo, ModelsStatus } from "@/lib/api/types";
import { json, loopbackBackend } from "@/test/backend";
import ModelDownloadProgress from "./ModelDownloadProgress";
import { modelLabelKeys, overallProgress, sizeText, type ModelEntry, type ModelProgress } from "./modelList";
import { initialState, reduce, type ModelDownloadState } from "./useModelDownload";

const model = (model_type: string, size_mb: number, downloaded = false): ModelInfo => ({ model_type, size_mb, downloaded });

describe("model names", () => {
  it("names each model by its type, the largest slm being the main one", () => {
    const models: ModelEntry[] = [
      ["de", model("ner_flair_de", 1)],
      ["en", model("ner_flair_en", 1)],
      ["g2", model("ner_gliner2", 1)],
      ["g", model("ner_gliner", 1)],
      ["small", model("slm", 800)],
      ["big", model("slm", 2400)],
      ["big-too", model("slm", 2400)],
      ["ocr", model("ocr", 1)],
      ["odd", model("whisper", 1)],
    ];
    expect(Object.fromEntries(modelLabelKeys(models))).toEqual({
      de: "onboarding.models.flairDe",
      en: "onboarding.models.flairEn",
      g2: "onboarding.models.gliner2",
      g: "onboarding.models.gliner2",
      small: "onboarding.models.slmFallback",
      big: "onboarding.models.slm",
      "big-too": "onboarding.models.slmFallback",
      ocr: "onboarding.models.ocr",
      odd: "onboarding.models.generic",
    });
  });

  it.each([
    [1500, "en", "1.5 GB"],
    [1000, "en", "1.0 GB"],
    [999, "en", "999 MB"],
    [120, "en", "120 MB"],
    [1500, "de", "1,5 GB"],
    [6000, "de", "6,0 GB"],
    [999, "de", "999 MB"],
  ])("%s MB in %s reads %s", (mb, language, text) => expect(sizeText(mb, language)).toBe(text));
});

describe("overall progress", () => {
  const progress = (status: string | undefined, downloaded_bytes = 0): ModelProgress =>
    reduce(initialState, {
      type: "event",
      event: { event: "model_progress", data: JSON.stringify({ model_name: "m", status, downloaded_bytes }) },
    }).progress.m;

  it("counts downloaded and completed models fully and downloading ones by their bytes", () => {
    const models: ModelEntry[] = [
      ["present", model("ocr", 100, true)],
      ["m", model("slm", 200)],
      ["done", model("slm", 100)],
      ["failed", model("ner_gliner2", 100)],
    ];
    expect(overallProgress(models, {})).toEqual({ percent: 20, modelsDone: 1 });
    // An event without a status counts as downloading.
    const m = progress(undefined, 50_000_000);
    expect(m.status).toBe("downloading");
    const failed = { ...m, model_name: "failed", status: "error", downloaded_bytes: 99_000_000 };
    const done = { ...m, model_name: "done", status: "complete", downloaded_bytes: 0 };
    expect(overallProgress(models, { m, failed, done })).toEqual({ percent: 50, modelsDone: 2 });
    expect(overallProgress([], {})).toEqual({ percent: 0, modelsDone: 0 });
  });
});

describe("the screen's state", () => {
  const status: ModelsStatus = { models: { a: model("slm", 100), b: model("ocr", 50) }, total_download_mb: 150 };
  const event = (name: string, data: unknown) => ({ type: "event" as const, event: { event: name, data: JSON.stringify(data) } });
  const run = (...actions: Parameters<typeof reduce>[1][]): ModelDownloadState =>
    actions.reduce(reduce, reduce(initialState, { type: "status", status }));

  it("keeps a failed model's size, ends in error on failures and completes without", () => {
    const failed = run(
      { type: "start" },
      event("model_progress", { model_name: "a", downloaded_bytes: 10, total_bytes: 100, status: "downloading", percentage: 10 }),
      event("model_error", { model_name: "a" }),
      { type: "event", event: { event: "model_progress", data: "not json" } },
      event("unknown", { model_name: "b" }),
      event("complete", { failed: 1 }),
    );
    expect(failed.progress).toEqual({
      a: { model_name: "a", downloaded_bytes: 0, total_bytes: 100, status: "error", percentage: 0, message: "Download failed" },
    });
    expect([failed.phase, failed.error]).toEqual(["error", { key: "onboarding.downloadError" }]);

    const retried = reduce(failed, { type: "start" });
    expect([retried.phase, retried.error, retried.progress]).toEqual(["downloading", null, {}]);
    const done = reduce(retried, event("complete", {}));
    expect([done.phase, done.handOverMs]).toEqual(["complete", 1000]);
  });

  it("takes a fresh status in every phase, completing only when nothing is missing", () => {
    const onDisk: ModelsStatus = { models: { a: model("slm", 100, true), b: model("ocr", 50) }, total_download_mb: 50 };
    const everything: ModelsStatus = { models: { a: model("slm", 100, true), b: model("ocr", 50, true) }, total_download_mb: 0 };
    const failed = run({ type: "start" }, { type: "failed", error: { text: "Connection lost" } });
    for (const before of [run({ type: "cancel" }), failed]) {
      const after = reduce(before, { type: "refreshed", status: onDisk });
      expect([after.phase, after.error, after.totalMb]).toEqual([before.phase, before.error, 50]);
      expect(overallProgress(after.models, {}).modelsDone).toBe(1);
      const whole = reduce(before, { type: "refreshed", status: everything });
      expect([whole.phase, whole.error]).toEqual(["complete", null]);
    }
  });

  it("keeps the completion a fresh status found when the stream's late words come in", () => {
    const everything: ModelsStatus = { models: { a: model("slm", 100, true), b: model("ocr", 50, true) }, total_download_mb: 0 };
    const complete = run({ type: "start" }, { type: "refreshed", status: everything });
    expect(complete.phase).toBe("complete");
    for (const late of [{ type: "failed" as const, error: { text: "aborted" } }, event("complete", { failed: 2 })]) {
      expect(reduce(complete, late)).toBe(complete);
    }
  });

  it("clears every row's progress on cancel", () => {
    const cancelled = run({ type: "start" }, event("model_progress", { model_name: "a", downloaded_bytes: 5 }), { type: "cancel" });
    expect([cancelled.phase, cancelled.progress]).toEqual(["needsDownload", {}]);
  });
});

describe("ModelDownloadProgress", () => {
  const backend = loopbackBackend();

  it("shows the completion briefly and hands over without a download when every model is present", async () => {
    backend.server.reply("/api/models/status", json({ models: { a: model("ocr", 10, true) }, total_download_mb: 0 }));
    const onComplete = vi.fn();
    render(<ModelDownloadProgress onComplete={onComplete} />);
    expect(await screen.findByText("All models downloaded!")).toBeTruthy();
    await waitFor(() => expect(onComplete).toHaveBeenCalledTimes(1));
    expect(backend.server.requests.map((r) => r.url)).toEqual(["/api/models/status"]);
  });

  it("says the download was refused (the backend's reason goes to the console), and skipping hands over", async () => {
    backend.server.reply("/api/models/status", json({ models: { a: model("ocr", 10) }, total_download_mb: 10 }));
    backend.server.reply("/api/models/download", { status: 409, ...json({ detail: "Disk full" }) });
    const onComplete = vi.fn();
    render(<ModelDownloadProgress onComplete={onComplete} />);
    expect(await screen.findByText("Total download: ~10 MB")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Download Models" }));
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    onTestFinished(() => consoleError.mockRestore());
    expect((await screen.findByRole("alert")).textContent).toBe("Download failed");
    expect(consoleError).toHaveBeenCalledWith("[onboarding.modelError]", 409, "Disk full");
    const download = backend.server.requests.find((r) => r.url === "/api/models/download")!;
    expect([download.method, download.headers.accept, download.headers["x-quelda-token"]]).toEqual([
      "POST",
      "text/event-stream",
      "test-token",
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Skip for now" }));
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("says the backend is starting when the status cannot be read", async () => {
    backend.server.reply("/api/models/status", { status: 503, body: "" });
    render(<ModelDownloadProgress onComplete={() => undefined} />);
    expect((await screen.findByRole("alert")).textContent).toBe("Backend is starting up...");
    expect(screen.getByRole("button", { name: "Retry" })).toBeTruthy();
  });
});
