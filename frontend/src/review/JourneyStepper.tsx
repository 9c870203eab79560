import { Check } from "lucide-react";
import { Fragment } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "@/lib/cn";
import { statusCountsOf } from "@/lib/detectionChanges";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import { JOURNEY_STEP_KEYS, journeyStates } from "./journey";

export interface JourneyStepperProps {
  hasCopied: boolean;
}

export function JourneyStepper({ hasCopied }: JourneyStepperProps) {
  const { t } = useTranslation();
  const loaded = useDocumentStore((state) => state.status === "loaded");
  const detected = useDetectionStore((state) => state.stage === "complete");
  const reviewed = useDetectionStore((state) => statusCountsOf(state.detections).pending < state.detections.length);
  const anonymized = useAnonymizationStore((state) => state.anonymizedText !== null);
  const states = journeyStates({ loaded, detected, reviewed, anonymized, copied: hasCopied });
  return (
    <ol className="flex items-start justify-center border-b bg-muted/30 px-4 py-2">
      {JOURNEY_STEP_KEYS.map((key, index) => {
        const state = states[index]!;
        return (
          <Fragment key={key}>
            {index > 0 && (
              <li aria-hidden className={cn("mt-3 h-px w-8 sm:w-12", state === "todo" ? "bg-border" : "bg-primary")} />
            )}
            <li className="flex flex-col items-center gap-1" aria-current={state === "current" ? "step" : undefined}>
              <span
                className={cn(
                  "flex h-6 w-6 items-center justify-center rounded-full text-xs",
                  state === "done" && "bg-primary text-primary-foreground",
                  state === "current" && "border-2 border-primary bg-background font-medium text-primary",
                  state === "todo" && "border bg-muted/50 text-muted-foreground",
                )}
              >
                {state === "done" ? <Check className="h-3.5 w-3.5" aria-hidden /> : index + 1}
              </span>
              <span
                className={cn(
                  "whitespace-nowrap text-[10px]",
                  state === "done" && "font-medium text-primary",
                  state === "current" && "font-medium text-foreground",
                  state === "todo" && "text-muted-foreground",
                )}
              >
                {t(key)}
              </span>
            </li>
          </Fragment>
        );
      })}
    </ol>
  );
}
