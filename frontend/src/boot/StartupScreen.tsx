import { AlertCircle, Loader2, RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { relaunchApp } from "@/lib/shell";
import { SupportActions } from "./SupportActions";

export const STILL_STARTING_DELAY_MS = 45_000;

export type StartupState = "starting" | "failed" | "timedOut" | "died";

export function StartupScreen({ state }: { state: StartupState }) {
  return (
    <div className="flex min-h-screen flex-col items-center justify-center gap-4 bg-background p-8 text-center">
      <h1 className="text-4xl font-bold tracking-tight">Quelda</h1>
      {state === "starting" ? <Starting /> : <Stopped state={state} />}
    </div>
  );
}

function Starting() {
  const { t } = useTranslation();
  const stillStarting = useDelayedFlag(STILL_STARTING_DELAY_MS);
  return (
    <>
      <Loader2 className="h-8 w-8 animate-spin text-primary" aria-hidden />
      <p className="text-muted-foreground">{t("startup.starting")}</p>
      {stillStarting && <p className="max-w-md text-sm text-muted-foreground">{t("startup.stillStarting")}</p>}
    </>
  );
}

// A failed start says whether the backend ended or never answered: blaming a time-out for a
// backend that ended at once sends the person waiting instead of to the logs.
const STOPPED_TEXTS = {
  failed: { title: "startup.failedTitle", hint: "startup.failedHint", action: "startup.retry" },
  timedOut: { title: "startup.failedTitle", hint: "startup.timedOutHint", action: "startup.retry" },
  died: { title: "startup.diedTitle", hint: "startup.diedHint", action: "startup.restart" },
} as const;

function Stopped({ state }: { state: Exclude<StartupState, "starting"> }) {
  const { t } = useTranslation();
  const keys = STOPPED_TEXTS[state];
  return (
    <>
      <AlertCircle className="h-10 w-10 text-red-500" aria-hidden />
      <h2 className="text-xl font-semibold">{t(keys.title)}</h2>
      <p className="max-w-md text-sm text-muted-foreground">{t(keys.hint)}</p>
      <Button variant="outline" onClick={() => void relaunchApp()}>
        <RefreshCw className="h-4 w-4" />
        {t(keys.action)}
      </Button>
      <SupportActions />
    </>
  );
}

/** False at first, true once the delay has passed while the component stays mounted. */
function useDelayedFlag(delayMs: number): boolean {
  const [passed, setPassed] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setPassed(true), delayMs);
    return () => clearTimeout(timer);
  }, [delayMs]);
  return passed;
}
