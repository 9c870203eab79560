// A one-line strip above a pasted document that walks a first-time user through the whole round
// trip, up to restoring a sample AI reply in the De-Anonymize tab.
import { CheckCircle2, ChevronLeft, ChevronRight, Circle, Route, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/cn";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useSettingsStore } from "@/stores/settings";
import { useUIStore } from "@/stores/ui";
import { completeRoundTripGuide } from "./completeRoundTripGuide";
import { fillSampleResponse, samplePlaceholders } from "./sampleResponse";
import { useOverflowEdges } from "./useOverflowEdges";
import { ROUND_TRIP_STEPS, useRoundTripSteps, type RoundTripStep } from "./useRoundTripSteps";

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

// The pills scroll sideways when the strip is too narrow for them (German labels, the document
// list open). The edge where more steps wait fades out and carries an arrow, so a pill cut at the
// edge reads as "continues" rather than as a clipped word.
const FADE = "1.5rem";

function fadeMask(start: boolean, end: boolean): string | undefined {
  if (!start && !end) return undefined;
  return `linear-gradient(to right, ${start ? "transparent" : "black"}, black ${FADE}, black calc(100% - ${FADE}), ${end ? "transparent" : "black"})`;
}

function StepPills({ steps }: { steps: Record<RoundTripStep, boolean> }) {
  const { t } = useTranslation();
  const [listRef, edges] = useOverflowEdges<HTMLOListElement>();
  const mask = fadeMask(edges.start, edges.end);
  return (
    <div className="relative flex min-w-0 items-center gap-0.5">
      {edges.start && <ChevronLeft className="h-3.5 w-3.5 shrink-0 text-muted-foreground" aria-hidden />}
      <ol
        ref={listRef}
        // Scrollable by keyboard as well; the steps' own names are the list's content.
        tabIndex={edges.start || edges.end ? 0 : undefined}
        data-overflow-start={edges.start}
        data-overflow-end={edges.end}
        // While the pills overflow, room under them for the scroll bar: an engine with overlay
        // scroll bars (the shell's) draws one over the box's content for a while after it appears.
        className={cn("flex min-w-0 flex-1 snap-x gap-1.5 overflow-x-auto", edges.start || edges.end ? "pb-2.5" : "pb-0.5")}
        style={{ maskImage: mask, WebkitMaskImage: mask }}
      >
        {ROUND_TRIP_STEPS.map((step) => {
          const done = steps[step];
          const Icon = done ? CheckCircle2 : Circle;
          return (
            <li
              key={step}
              data-done={done}
              className={cn(
                "flex shrink-0 snap-start items-center gap-1 whitespace-nowrap rounded-full px-2 py-0.5 text-xs",
                done ? "bg-primary text-primary-foreground" : "bg-muted text-muted-foreground",
              )}
            >
              <Icon className={cn("h-3.5 w-3.5", done && "fill-primary-foreground/30")} aria-hidden />
              {t(`roundTripGuide.steps.${step}`)}
            </li>
          );
        })}
      </ol>
      {edges.end && <ChevronRight className="h-3.5 w-3.5 shrink-0 text-muted-foreground" aria-hidden />}
    </div>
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
        <StepPills steps={steps} />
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
