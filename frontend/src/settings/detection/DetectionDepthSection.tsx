import { Gauge } from "lucide-react";
import { useTranslation } from "react-i18next";
import { shownSettings, useSettingsStore } from "@/stores/settings";
import { ChoiceSelect } from "../ChoiceSelect";
import { saveSetting } from "../saveSetting";
import { SettingsSection } from "../SettingsSection";

export function DetectionDepthSection() {
  const { t } = useTranslation();
  const detectionDepth = useSettingsStore((s) => shownSettings(s).detectionDepth);
  const choices = [
    { value: "thorough", label: t("settings.depthThorough") },
    { value: "fast", label: t("settings.depthFast") },
  ];
  return (
    <SettingsSection icon={Gauge} title={t("settings.detectionDepth")} hint={t("settings.detectionDepthHint")}>
      <ChoiceSelect
        label={t("settings.detectionDepth")}
        value={detectionDepth}
        choices={choices}
        onChange={(value) => void saveSetting("detection_depth", value)}
      />
      <p className="text-xs text-muted-foreground">
        {t(detectionDepth === "fast" ? "settings.depthFastDesc" : "settings.depthThoroughDesc")}
      </p>
    </SettingsSection>
  );
}
