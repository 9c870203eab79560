// What the model screen derives from the backend's model status and the download's progress.
import type { ModelInfo } from "@/lib/api/types";
import { formatDecimal, formatNumber } from "@/lib/numbers";

const BYTES_PER_MB = 1_000_000;

export type ModelEntry = [name: string, info: ModelInfo];

export interface ModelProgress {
  model_name: string;
  downloaded_bytes: number;
  total_bytes: number;
  /** "downloading", "complete", "error" or whatever the backend sends. */
  status: string;
  percentage: number;
  message: string;
}

const LABEL_KEYS: Record<string, string> = {
  ner_flair_de: "onboarding.models.flairDe",
  ner_flair_en: "onboarding.models.flairEn",
  ner_gliner2: "onboarding.models.gliner2",
  ner_gliner: "onboarding.models.gliner2",
  ocr: "onboarding.models.ocr",
};

/** The largest "slm" model is the main one; among equal sizes the first listed. */
function mainSlmName(models: ModelEntry[]): string | undefined {
  let main: ModelEntry | undefined;
  for (const entry of models) {
    if (entry[1].model_type === "slm" && (!main || entry[1].size_mb > main[1].size_mb)) main = entry;
  }
  return main?.[0];
}

/** Translation key of every model's display name, by model name. */
export function modelLabelKeys(models: ModelEntry[]): Map<string, string> {
  const mainSlm = mainSlmName(models);
  return new Map(
    models.map(([name, info]) => {
      if (info.model_type === "slm") {
        return [name, name === mainSlm ? "onboarding.models.slm" : "onboarding.models.slmFallback"];
      }
      return [name, LABEL_KEYS[info.model_type] ?? "onboarding.models.generic"];
    }),
  );
}

/** 1500 gives "1.5 GB" in English and "1,5 GB" in German, 420 gives "420 MB". */
export function sizeText(sizeMb: number, language: string): string {
  return sizeMb >= 1000 ? `${formatDecimal(sizeMb / 1000, language)} GB` : `${formatNumber(Math.round(sizeMb), language)} MB`;
}

export type ModelRowState = "done" | "error" | "downloading" | "waiting";

export function modelRowState(info: ModelInfo, progress: ModelProgress | undefined): ModelRowState {
  if (info.downloaded || progress?.status === "complete") return "done";
  if (progress?.status === "error") return "error";
  if (progress?.status === "downloading") return "downloading";
  return "waiting";
}

export interface OverallProgress {
  percent: number;
  modelsDone: number;
}

export function overallProgress(models: ModelEntry[], progress: Record<string, ModelProgress>): OverallProgress {
  let totalBytes = 0;
  let doneBytes = 0;
  let modelsDone = 0;
  for (const [name, info] of models) {
    const bytes = info.size_mb * BYTES_PER_MB;
    totalBytes += bytes;
    const state = modelRowState(info, progress[name]);
    if (state === "done") {
      doneBytes += bytes;
      modelsDone += 1;
    } else if (state === "downloading") {
      doneBytes += progress[name].downloaded_bytes;
    }
  }
  return { percent: totalBytes === 0 ? 0 : Math.round((doneBytes / totalBytes) * 100), modelsDone };
}
