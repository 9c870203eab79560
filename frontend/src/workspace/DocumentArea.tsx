import { Loader2 } from "lucide-react";
import { lazy, Suspense } from "react";
import { useTranslation } from "react-i18next";
import { cancelLoad } from "@/actions/document";
import { Button } from "@/components/ui/button";
import { IntakePanel } from "@/intake/IntakePanel";
import { useLongWait } from "@/lib/useLongWait";
import { JourneyStepper } from "@/review/JourneyStepper";
import { useDocumentStore } from "@/stores/document";

const RoundTripGuide = lazy(() => import("@/roundtrip/RoundTripGuideStrip"));
const DocumentViewer = lazy(() => import("./DocumentViewer"));

export function DocumentArea({ hasCopied }: { hasCopied: boolean }) {
  const status = useDocumentStore((s) => s.status);

  if (status === "loaded") {
    return (
      <div className="flex min-h-0 min-w-0 flex-1 flex-col">
        {/* One boundary for both parts loaded on demand: the guide strip comes in with the document,
            never a moment after it, when it would push every control of the document down. */}
        <Suspense fallback={<Centered><Loader2 className="h-5 w-5 animate-spin text-muted-foreground" aria-hidden /></Centered>}>
          <RoundTripGuide />
          <JourneyStepper hasCopied={hasCopied} />
          <DocumentViewer />
        </Suspense>
      </div>
    );
  }
  if (status === "loading") return <Extracting />;
  return (
    <div className="min-w-0 flex-1 overflow-y-auto p-6">
      <div data-centred-column>
        <IntakePanel />
      </div>
    </div>
  );
}

function Centered({ children }: { children: React.ReactNode }) {
  return <div className="flex min-w-0 flex-1 items-center justify-center p-8">{children}</div>;
}

function Extracting() {
  const { t } = useTranslation();
  const longWait = useLongWait(true);
  return (
    <Centered>
      <div role="status" className="flex flex-col items-center gap-2 text-center">
        <Loader2 className="h-8 w-8 animate-spin text-primary" aria-hidden />
        <p className="font-medium">{t("upload.extracting")}</p>
        <p className="text-xs text-muted-foreground">{t("upload.scannedHint")}</p>
        {/* Holds its place, so the texts above do not move when it appears. */}
        <div className="h-9">
          {longWait && (
            <Button variant="outline" size="sm" onClick={cancelLoad}>
              {t("common.cancel")}
            </Button>
          )}
        </div>
      </div>
    </Centered>
  );
}
