// The eight steps of a round trip, each done by what the stores hold right now.
import { statusCountsOf } from "@/lib/detectionChanges";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import { useUIStore } from "@/stores/ui";

export const ROUND_TRIP_STEPS = [
  "sample",
  "detect",
  "review",
  "anonymize",
  "copy",
  "openDeanon",
  "tryResponse",
  "restore",
] as const;

export type RoundTripStep = (typeof ROUND_TRIP_STEPS)[number];

export function useRoundTripSteps(): Record<RoundTripStep, boolean> {
  return {
    sample: useDocumentStore((s) => s.status === "loaded"),
    detect: useDetectionStore((s) => s.stage === "complete"),
    review: useDetectionStore((s) => statusCountsOf(s.detections).pending < s.detections.length),
    anonymize: useAnonymizationStore((s) => s.anonymizedText !== null),
    copy: useUIStore((s) => s.hasCopiedForLLM),
    openDeanon: useUIStore((s) => s.activeTab === "deanonymize" || s.roundTripBridgeSeen),
    tryResponse: useUIStore((s) => s.roundTripPrefillUsed),
    restore: useUIStore((s) => s.roundTripRestored),
  };
}
