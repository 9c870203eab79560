// The model screen's state: the status asked at mount and again around every attempt, then the
// download followed event by event. Models that an earlier, cancelled or failed attempt fetched are
// on disk; only a fresh status shows them as present. A click is answered at once: the download
// opens with it, and the status asked beside it only brings the rows up to date.
import { useCallback, useEffect, useReducer, useRef } from "react";
import { api } from "@/lib/api/client";
import { UnexpectedAnswerError } from "@/lib/api/shapes";
import type { ModelDownloadEvents, ModelsStatus } from "@/lib/api/types";
import type { SseEvent } from "@/detection/sse";
import { DOWNLOAD_FAILED, DownloadFailure, streamModelDownload, type ScreenText } from "./downloadStream";
import type { ModelEntry, ModelProgress } from "./modelList";

export type Phase = "checking" | "needsDownload" | "downloading" | "complete" | "error";

/** How long the completion shows before the main view: briefly when nothing had to be fetched. */
export const HAND_OVER_FOUND_MS = 500;
export const HAND_OVER_DOWNLOADED_MS = 1_000;

export interface ModelDownloadState {
  phase: Phase;
  models: ModelEntry[];
  totalMb: number;
  progress: Record<string, ModelProgress>;
  error: ScreenText | null;
  handOverMs: number;
}

type Action =
  | { type: "status"; status: ModelsStatus }
  | { type: "refreshed"; status: ModelsStatus }
  | { type: "statusFailed"; error: ScreenText }
  | { type: "start" }
  | { type: "event"; event: SseEvent }
  | { type: "failed"; error: ScreenText }
  | { type: "cancel" };

export const initialState: ModelDownloadState = {
  phase: "checking",
  models: [],
  totalMb: 0,
  progress: {},
  error: null,
  handOverMs: HAND_OVER_FOUND_MS,
};

function parsed<K extends keyof ModelDownloadEvents>(event: SseEvent): ModelDownloadEvents[K] | null {
  try {
    const data: unknown = JSON.parse(event.data);
    return typeof data === "object" && data !== null ? (data as ModelDownloadEvents[K]) : null;
  } catch {
    return null;
  }
}

function applyEvent(state: ModelDownloadState, event: SseEvent): ModelDownloadState {
  if (event.event === "model_progress") {
    const data = parsed<"model_progress">(event);
    if (!data) return state;
    const record: ModelProgress = {
      model_name: data.model_name,
      downloaded_bytes: data.downloaded_bytes ?? 0,
      total_bytes: data.total_bytes ?? 0,
      status: data.status ?? "downloading",
      percentage: data.percentage ?? 0,
      message: data.message ?? "",
    };
    return { ...state, progress: { ...state.progress, [data.model_name]: record } };
  }
  if (event.event === "model_error") {
    const data = parsed<"model_error">(event);
    if (!data) return state;
    const record: ModelProgress = {
      model_name: data.model_name,
      downloaded_bytes: 0,
      total_bytes: state.progress[data.model_name]?.total_bytes ?? 0,
      status: "error",
      percentage: 0,
      message: data.message || "Download failed",
    };
    return { ...state, progress: { ...state.progress, [data.model_name]: record } };
  }
  if (event.event === "complete") {
    const data = parsed<"complete">(event);
    if (!data) return state;
    if ((data.failed ?? 0) > 0) return { ...state, phase: "error", error: { key: "onboarding.downloadError" } };
    return { ...state, phase: "complete", handOverMs: HAND_OVER_DOWNLOADED_MS };
  }
  return state;
}

export function allModelsPresent(status: ModelsStatus): boolean {
  return Object.values(status.models).every((info) => info.downloaded);
}

export function reduce(state: ModelDownloadState, action: Action): ModelDownloadState {
  // Once everything is in place the screen only waits to hand over: a stream's late word changes nothing.
  if (state.phase === "complete" && (action.type === "event" || action.type === "failed")) return state;
  switch (action.type) {
    case "status":
      return {
        ...state,
        models: Object.entries(action.status.models),
        totalMb: action.status.total_download_mb,
        phase: allModelsPresent(action.status) ? "complete" : "needsDownload",
        handOverMs: HAND_OVER_FOUND_MS,
      };
    // A later look at the disk: the rows and the total follow it, the phase only when nothing is missing.
    case "refreshed":
      return {
        ...state,
        models: Object.entries(action.status.models),
        totalMb: action.status.total_download_mb,
        ...(allModelsPresent(action.status) ? { phase: "complete" as const, error: null, handOverMs: HAND_OVER_DOWNLOADED_MS } : {}),
      };
    case "statusFailed":
      return { ...state, phase: "error", error: action.error };
    case "start":
      return { ...state, phase: "downloading", error: null, progress: {} };
    case "event":
      return applyEvent(state, action.event);
    case "failed":
      return { ...state, phase: "error", error: action.error };
    case "cancel":
      return { ...state, phase: "needsDownload", progress: {} };
  }
}

/** A status that did not come is a backend still starting; one that came unreadable says so. */
function statusFailureText(failure: unknown): ScreenText {
  return failure instanceof UnexpectedAnswerError ? { text: failure.message } : { key: "onboarding.backendNotReady" };
}

/** A refusal says what it can in the person's language; a lost connection's own words go to the console. */
function failureText(failure: unknown): ScreenText {
  if (failure instanceof DownloadFailure) return failure.screenText;
  console.error("[onboarding.modelError]", failure);
  return DOWNLOAD_FAILED;
}

export function useModelDownload(onComplete: () => void) {
  const [state, dispatch] = useReducer(reduce, initialState);
  const running = useRef<AbortController | null>(null);
  const statusAsked = useRef(0);
  const handedOver = useRef(false);
  const completed = useRef(onComplete);
  completed.current = onComplete;
  const handOver = useCallback(() => {
    if (handedOver.current) return;
    handedOver.current = true;
    completed.current();
  }, []);

  /** Asks the status again; only the newest question's answer is shown. Null when it failed or was overtaken. */
  const refreshStatus = useCallback(async (): Promise<ModelsStatus | null> => {
    const question = ++statusAsked.current;
    let status: ModelsStatus;
    try {
      status = await api.models.status();
    } catch {
      return null;
    }
    if (question !== statusAsked.current) return null;
    dispatch({ type: "refreshed", status });
    return status;
  }, []);

  useEffect(() => {
    let gone = false;
    api.models.status().then(
      (status) => gone || dispatch({ type: "status", status }),
      (failure: unknown) => gone || dispatch({ type: "statusFailed", error: statusFailureText(failure) }),
    );
    return () => {
      gone = true;
    };
  }, []);

  useEffect(() => {
    if (state.phase !== "complete") return;
    const timer = setTimeout(handOver, state.handOverMs);
    return () => clearTimeout(timer);
  }, [state.phase, state.handOverMs, handOver]);

  const download = useCallback(async () => {
    if (handedOver.current) return;
    running.current?.abort();
    const controller = new AbortController();
    running.current = controller;
    dispatch({ type: "start" });
    // Everything may be on disk already (an earlier attempt fetched it): then there is nothing to follow.
    void refreshStatus().then((status) => {
      if (status && allModelsPresent(status)) controller.abort();
    });
    try {
      await streamModelDownload(controller.signal, (event) => dispatch({ type: "event", event }));
    } catch (failure) {
      // Cancel aborts on purpose; that is no failure to show.
      if (controller.signal.aborted) return;
      dispatch({ type: "failed", error: failureText(failure) });
      void refreshStatus();
    } finally {
      if (running.current === controller) running.current = null;
    }
  }, [refreshStatus]);

  const cancel = useCallback(() => {
    running.current?.abort();
    dispatch({ type: "cancel" });
    void refreshStatus();
  }, [refreshStatus]);

  // A skip hands over at once; a download still open goes on by itself, and none opens after.
  const skip = handOver;

  return { state, download, cancel, skip };
}
