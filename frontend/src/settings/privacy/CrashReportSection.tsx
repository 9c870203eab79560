import { Eye, LifeBuoy } from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { updateSetting } from "@/actions/settings";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent } from "@/components/ui/dialog";
import { Spinner } from "@/components/ui/spinner";
import { Switch } from "@/components/ui/switch";
import i18n from "@/i18n";
import { api } from "@/lib/api/client";
import type { CrashReportSamples } from "@/lib/api/types";
import { openExternal } from "@/lib/shell";
import { legalLinks } from "@/settings/general/legalLinks";
import { SettingsSection } from "@/settings/SettingsSection";
import { useSettingsStore } from "@/stores/settings";

type Samples = CrashReportSamples["samples"];

function openPrivacyPolicy(): Promise<void> {
  const policy = legalLinks(i18n.language).find((link) => link.labelKey === "settings.legalPrivacy");
  return policy ? openExternal(policy.url) : Promise.resolve();
}

/** Reports waiting on this machine; asked only while crash reporting is on. */
function useQueuedCount(active: boolean): number {
  const [count, setCount] = useState(0);
  useEffect(() => {
    setCount(0);
    if (!active) return;
    let current = true;
    api.crashReports
      .status()
      .then((status) => current && setCount(status.queued_count))
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [active]);
  return count;
}

export function CrashReportSection() {
  const available = useSettingsStore((s) => s.crashReportingAvailable);
  return available ? <CrashReportSettings /> : null;
}

function CrashReportSettings() {
  const { t } = useTranslation();
  const enabled = useSettingsStore((s) => s.crashReportingEnabled);
  const queued = useQueuedCount(enabled);
  const switchId = useId();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [samples, setSamples] = useState<Samples | null>(null);
  const [loadingSamples, setLoadingSamples] = useState(false);
  const shown = useRef(true);
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );

  const toggle = async (on: boolean) => {
    if (await updateSetting("crash_reporting_enabled", on)) toast.success(t("toast.settingsSaved"));
    else toast.error(t("toast.settingsSaveFailed"));
  };

  const viewSamples = async () => {
    setDialogOpen(true);
    if (samples || loadingSamples) return;
    setLoadingSamples(true);
    try {
      const answer = await api.crashReports.samples();
      if (shown.current) setSamples(answer.samples);
    } catch {
      if (shown.current) {
        toast.error(t("settings.crashReports.loadFailed"));
        setDialogOpen(false);
      }
    } finally {
      if (shown.current) setLoadingSamples(false);
    }
  };

  return (
    <SettingsSection icon={LifeBuoy} title={t("settings.crashReports.title")} hint={t("settings.crashReports.hint")}>
      <div className="flex items-center justify-between gap-4">
        <label htmlFor={switchId} className="text-sm font-medium">
          {t("settings.crashReports.toggle")}
        </label>
        <Switch id={switchId} checked={enabled} onCheckedChange={(on) => void toggle(on)} />
      </div>
      <p className="text-xs text-muted-foreground">{t("settings.crashReports.description")}</p>
      <p className="text-xs text-muted-foreground">
        {t("settings.crashReports.disabledNote")}{" "}
        <button
          type="button"
          className="text-primary underline-offset-4 hover:underline"
          onClick={() => void openPrivacyPolicy()}
        >
          {t("settings.crashReports.privacyLink")}
        </button>
      </p>
      {enabled && queued > 0 && <p className="text-sm">{t("settings.crashReports.queued", { count: queued })}</p>}
      <Button variant="outline" onClick={() => void viewSamples()}>
        <Eye className="h-4 w-4" aria-hidden />
        {t("settings.crashReports.viewSample")}
      </Button>
      <CrashReportSamplesDialog open={dialogOpen} onOpenChange={setDialogOpen} loading={loadingSamples} samples={samples} />
    </SettingsSection>
  );
}

const SAMPLE_BLOCKS = [
  ["backend", "settings.crashReports.sampleBackend"],
  ["host", "settings.crashReports.sampleHost"],
  ["frontend", "settings.crashReports.sampleFrontend"],
] as const;

export function CrashReportSamplesDialog({
  open,
  onOpenChange,
  loading,
  samples,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  loading: boolean;
  samples: Samples | null;
}) {
  const { t } = useTranslation();
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        className="[--dialog-max:42rem]"
        title={t("settings.crashReports.sampleTitle")}
        description={t("settings.crashReports.sampleDescription")}
      >
        {loading ? (
          <Spinner label={t("common.loading")} className="self-center" />
        ) : (
          <div className="max-h-[60vh] [&>*+*]:mt-4 overflow-y-auto">
            {SAMPLE_BLOCKS.map(([source, headingKey]) => (
              <section key={source} className="[&>*+*]:mt-1.5">
                <h4 className="text-sm font-medium">{t(headingKey)}</h4>
                <pre className="overflow-x-auto rounded-md border bg-muted p-3 text-xs">
                  {samples?.[source] === undefined ? "" : JSON.stringify(samples[source], null, 2)}
                </pre>
              </section>
            ))}
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
