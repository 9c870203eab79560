import { CheckCircle2, Cpu, Download } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { api } from "@/lib/api/client";
import { formatNumber } from "@/lib/numbers";
import { shownSettings, useSettingsStore } from "@/stores/settings";
import { ChoiceSelect } from "../ChoiceSelect";
import { downloadModelsAgain } from "../pageActions";
import { saveSetting } from "../saveSetting";
import { SettingsSection } from "../SettingsSection";

const AUTO = "auto";

/** Asked once per mount; until a full answer arrives the download entry stays offered. */
function useAllModelsDownloaded(): boolean {
  const [downloaded, setDownloaded] = useState(false);
  useEffect(() => {
    let mounted = true;
    api.models
      .status()
      .then((status) => mounted && setDownloaded(Object.values(status.models).every((model) => model.downloaded)))
      .catch(() => undefined);
    return () => {
      mounted = false;
    };
  }, []);
  return downloaded;
}

export function ComputeProfileSection() {
  const { t, i18n } = useTranslation();
  const override = useSettingsStore((s) => shownSettings(s).computeProfileOverride);
  const detectedProfile = useSettingsStore((s) => s.detectedProfile);
  const systemRamGb = useSettingsStore((s) => s.systemRamGb);
  const gpuAvailable = useSettingsStore((s) => s.gpuAvailable);
  const modelsDownloaded = useAllModelsDownloaded();
  const choices = [
    { value: AUTO, label: t("settings.profileAuto") },
    { value: "light", label: t("settings.profileLight") },
    { value: "standard", label: t("settings.profileStandard") },
    { value: "performance", label: t("settings.profilePerformance") },
    { value: "ultra", label: t("settings.profileUltra") },
  ];
  return (
    <SettingsSection icon={Cpu} title={t("settings.computeProfile")} hint={t("settings.computeProfileHint")}>
      <ChoiceSelect
        label={t("settings.computeProfile")}
        value={override === "" ? AUTO : override}
        choices={choices}
        onChange={(value) => void saveSetting("compute_profile_override", value === AUTO ? "" : value)}
      />
      <p className="text-xs text-muted-foreground">
        {[
          t("settings.currentProfile", { profile: detectedProfile }),
          t("settings.systemRam", { ram: formatNumber(systemRamGb, i18n.language) }),
          t(gpuAvailable ? "settings.gpuAvailable" : "settings.gpuNotAvailable"),
        ].join(" · ")}
      </p>
      <p className="text-xs text-amber-700 dark:text-amber-400">{t("settings.restartRequired")}</p>
      {modelsDownloaded ? (
        <p className="flex items-center gap-2 text-sm">
          <CheckCircle2 className="h-4 w-4 text-green-600" aria-hidden />
          {t("settings.modelsReady")}
        </p>
      ) : (
        <Button variant="outline" size="sm" onClick={downloadModelsAgain}>
          <Download className="h-4 w-4" aria-hidden />
          {t("settings.downloadModels")}
        </Button>
      )}
    </SettingsSection>
  );
}
