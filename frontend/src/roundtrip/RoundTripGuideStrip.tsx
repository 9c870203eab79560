// A one-line strip above a pasted document that walks a first-time user through the whole round
// trip, up to restoring a sample AI reply in the De-Anonymize tab.
import { CheckCircle2, Circle, Route, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/cn";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useSettingsStore } from "@/stores/settings";
import { useUIStore } from "@/stores/ui";
import { completeRoundTripGuide } from "./completeRoundTripGuide";
import { fillSampleResponse, samplePlaceholders } from "./sampleResponse";
import { ROUND_TRIP_STEPS, useRoundTripSteps } from "./useRoundTripSteps";

function TryRestoreButton() {
  const { t } = useTranslation();
  const ready = useAnonymizationStore((s) => s.anonymizedText !== null && s.mapping.length > 0);
  const tryRestore = () => {
    const reply = fillSampleResponse(t("roundTripGuide.sampleResponse"), samplePlaceholders(useAnonymizationStore.getState().mapping));
    const ui = useUIStore.getState();
    ui.prefillDeanonymize(reply);
    ui.setActiveTab("deanonymize");
  };
  return (
    <Button variant="secondary" size="sm" disabled={!ready} onClick={tryRestore}>
      {t("roundTripGuide.tryRestore")}
    </Button>
  );
}

export function RoundTripGuide() {
  const { t } = useTranslation();
  const visible = useUIStore((s) => s.roundTripGuideVisible);
  const completed = useSettingsStore((s) => s.roundTripGuideCompleted);
  const steps = useRoundTripSteps();
  if (!visible || completed) return null;

  return (
    <section
      aria-label={t("roundTripGuide.title")}
      className="mx-4 mt-3 flex items-center gap-3 rounded-lg border bg-card px-3 py-2"
    >
      <Route className="h-5 w-5 shrink-0 text-primary" aria-hidden />
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <p className="text-xs font-medium">{t("roundTripGuide.title")}</p>
        <ol className="flex gap-1.5 overflow-x-auto pb-0.5">
          {ROUND_TRIP_STEPS.map((step) => {
            const done = steps[step];
            const Icon = done ? CheckCircle2 : Circle;
            return (
              <li
                key={step}
                data-done={done}
                className={cn(
                  "flex shrink-0 items-center gap-1 rounded-full px-2 py-0.5 text-xs",
                  done ? "bg-primary text-primary-foreground" : "bg-muted text-muted-foreground",
                )}
              >
                <Icon className={cn("h-3.5 w-3.5", done && "fill-primary-foreground/30")} aria-hidden />
                {t(`roundTripGuide.steps.${step}`)}
              </li>
            );
          })}
        </ol>
      </div>
      {steps.restore ? (
        <Button size="sm" onClick={() => void completeRoundTripGuide()}>
          {t("roundTripGuide.finish")}
        </Button>
      ) : (
        <TryRestoreButton />
      )}
      <Button variant="ghost" size="icon" aria-label={t("roundTripGuide.dismiss")} onClick={() => void completeRoundTripGuide()}>
        <X className="h-4 w-4" aria-hidden />
      </Button>
    </section>
  );
}

export default RoundTripGuide;
