// The five-step tour of the round trip, shown once over the main view of a first start.
import * as DialogPrimitive from "@radix-ui/react-dialog";
import { Sparkles, X } from "lucide-react";
import { useCallback, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { loadSample } from "@/actions/document";
import { updateSetting } from "@/actions/settings";
import { Button } from "@/components/ui/button";
import { FOCUS_RING } from "@/components/ui/styles";
import { cn } from "@/lib/cn";
import { isInShell } from "@/lib/shell";
import { useSettingsStore } from "@/stores/settings";
import { TourPicture } from "./TourPreviews";
import { TOUR_STEP_COUNT, TOUR_STEPS } from "./tourSteps";

export const TOUR_DONE_KEY = "quelda_tour_done";

function tourDoneInPage(): boolean {
  try {
    return localStorage.getItem(TOUR_DONE_KEY) !== null;
  } catch {
    return false;
  }
}

/** Inside the shell the backend keeps the mark; in a browser the page's storage does. */
export function useTourVisibility() {
  const loaded = useSettingsStore((s) => s.isLoaded);
  const completedInBackend = useSettingsStore((s) => s.onboardingCompleted);
  const [finished, setFinished] = useState(false);
  const done = isInShell() ? completedInBackend : tourDoneInPage();

  const finish = useCallback(() => {
    if (isInShell()) {
      // Not awaited: a failed write only means the tour comes back at the next start.
      void updateSetting("onboarding_completed", true);
    } else {
      try {
        localStorage.setItem(TOUR_DONE_KEY, "true");
      } catch {
        // Without storage the tour shows again on the next load.
      }
    }
    setFinished(true);
  }, []);

  return { visible: loaded && !done && !finished, finish };
}

export default function OnboardingTour() {
  const { visible, finish } = useTourVisibility();
  return visible ? <TourDialog onFinish={finish} /> : null;
}

// Enter on a focused control is that control's own: the browser clicks it, and the tour must not
// act as well.
function isControl(target: EventTarget): boolean {
  return target instanceof Element && target.closest("button, a[href], input, textarea, select, [role=button]") !== null;
}

function TourDialog({ onFinish }: { onFinish: () => void }) {
  const { t, i18n } = useTranslation();
  const [step, setStep] = useState(0);
  const last = step === TOUR_STEP_COUNT - 1;
  const current = TOUR_STEPS[step];

  const forward = () => (last ? onFinish() : setStep(step + 1));
  const back = () => setStep(Math.max(0, step - 1));
  const trySample = () => {
    onFinish();
    void loadSample(i18n.resolvedLanguage?.startsWith("de") ? "de" : "en");
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "ArrowRight" || (event.key === "Enter" && !isControl(event.target))) {
      event.preventDefault();
      forward();
    } else if (event.key === "ArrowLeft") {
      event.preventDefault();
      back();
    }
  };

  return (
    <DialogPrimitive.Root open onOpenChange={(open) => open || onFinish()}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="fixed inset-0 z-[60] bg-black/60" />
        <DialogPrimitive.Content
          onKeyDown={onKeyDown}
          // A notice in front of the tour is not outside it: acting on it leaves the tour open.
          onInteractOutside={(event) => {
            if (event.target instanceof Element && event.target.closest("[data-sonner-toaster]")) event.preventDefault();
          }}
          // Beside the toasts' lane, like every dialog (index.css).
          data-keeps-toast-lane
          className={cn(
            "tour-dialog fixed top-1/2 z-[61] flex max-h-[calc(100vh-64px)] [--dialog-max:56rem]",
            "-translate-y-1/2 flex-col overflow-hidden rounded-xl border bg-background text-foreground shadow-2xl outline-none",
          )}
        >
          <div className="relative flex flex-col gap-2 px-6 pb-4 pt-5">
            <div className="flex items-center gap-3">
              <div className="flex items-center gap-1.5" aria-hidden>
                {TOUR_STEPS.map((tourStep, index) => (
                  <span
                    key={tourStep.preview}
                    className={cn(
                      "h-1.5 rounded-full transition-[width] duration-300",
                      index === step ? "w-4 bg-primary" : "w-1.5 bg-muted-foreground/30",
                    )}
                  />
                ))}
              </div>
              <span className="text-xs text-muted-foreground">
                {t("tour.stepOf", { current: step + 1, total: TOUR_STEP_COUNT })}
              </span>
            </div>
            <DialogPrimitive.Title className="text-lg font-semibold">{t(current.titleKey)}</DialogPrimitive.Title>
            <DialogPrimitive.Description className="text-sm text-muted-foreground">
              {t(current.descriptionKey)}
            </DialogPrimitive.Description>
            <DialogPrimitive.Close
              aria-label={t("common.close")}
              className={cn("absolute right-4 top-4 rounded-sm opacity-70 transition-opacity hover:opacity-100", FOCUS_RING)}
            >
              <X className="h-4 w-4" aria-hidden />
            </DialogPrimitive.Close>
          </div>

          {/* A picture only: it takes no pointer, no selection and no focus. */}
          <div inert className="pointer-events-none h-[420px] shrink-0 select-none overflow-hidden border-y bg-muted/20">
            <TourPicture preview={current.preview} />
          </div>

          <div className="flex items-center gap-2 px-6 py-4">
            <Button variant="ghost" size="sm" onClick={onFinish}>
              {t("tour.skip")}
            </Button>
            <div className="ml-auto flex items-center gap-2">
              {step > 0 && (
                <Button variant="outline" onClick={back}>
                  {t("tour.back")}
                </Button>
              )}
              {last && (
                <Button variant="outline" onClick={trySample}>
                  <Sparkles className="h-4 w-4" aria-hidden />
                  {t("tour.trySample")}
                </Button>
              )}
              <Button onClick={forward} autoFocus>
                {t(last ? "tour.done" : "tour.next")}
              </Button>
            </div>
          </div>
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
