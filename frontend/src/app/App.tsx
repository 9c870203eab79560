import * as Tooltip from "@radix-ui/react-tooltip";
import { lazy, Suspense, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Toaster } from "sonner";
import { StartupScreen, type StartupState } from "@/boot/StartupScreen";
import { useSettingsStore } from "@/stores/settings";
import { useThemeStore } from "@/stores/theme";
import { AppHeader } from "./AppHeader";
import { MainTabs } from "./MainTabs";
import { useToastsFollowLanguage } from "./toastLanguage";
import { useBackendReadyJobs, useModelCheck, useNoticesFromBeforeReload, useOneTimeHints } from "./readyJobs";

const ModelDownloadProgress = lazy(() => import("@/models/ModelDownloadProgress"));
const OnboardingTour = lazy(() => import("@/onboarding/OnboardingTour"));

export type BackendState = StartupState | "ready";

export function App({ backendState }: { backendState?: BackendState }) {
  const ready = backendState === undefined || backendState === "ready";
  const [modelsReady, markModelsReady] = useModelCheck(ready);
  const settingsLoaded = useSettingsStore((s) => s.isLoaded);
  const onboardingCompleted = useSettingsStore((s) => s.onboardingCompleted);
  useBackendReadyJobs(ready);
  useNoticesFromBeforeReload(ready && settingsLoaded);
  useOneTimeHints(ready && modelsReady && settingsLoaded && onboardingCompleted);

  if (!ready) return <StartupScreen state={backendState as StartupState} />;
  if (!modelsReady) {
    return (
      <ToastHost>
        <Suspense fallback={<div className="min-h-screen bg-background" />}>
          <ModelDownloadProgress onComplete={markModelsReady} />
        </Suspense>
      </ToastHost>
    );
  }
  return (
    <ToastHost>
      <Tooltip.Provider>
        <div className="flex h-screen flex-col bg-background text-foreground">
          <AppHeader />
          <main className="flex min-h-0 flex-1 flex-col">
            <MainTabs />
          </main>
        </div>
        <Suspense fallback={null}>
          <OnboardingTour />
        </Suspense>
      </Tooltip.Provider>
    </ToastHost>
  );
}

/** The one place every toast of the front end appears. */
function ToastHost({ children }: { children: ReactNode }) {
  const resolvedTheme = useThemeStore((s) => s.resolvedTheme);
  const { t } = useTranslation();
  useToastsFollowLanguage();
  return (
    <>
      {children}
      {/* Expanded, so that a hint arriving later sits beside an open notice instead of over it.
          Beside a centred column the toasts keep to the lane it leaves them (index.css). */}
      <Toaster expand position="bottom-right" theme={resolvedTheme} toastOptions={{ closeButtonAriaLabel: t("common.close") }} />
    </>
  );
}
