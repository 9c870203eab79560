import { Globe } from "lucide-react";
import { useTranslation } from "react-i18next";
import { shownSettings, useSettingsStore } from "@/stores/settings";
import { ChoiceSelect } from "../ChoiceSelect";
import { saveSetting } from "../saveSetting";
import { SettingsSection } from "../SettingsSection";

export function DetectionLanguageSection() {
  const { t } = useTranslation();
  const detectionLanguage = useSettingsStore((s) => shownSettings(s).detectionLanguage);
  const choices = [
    { value: "de", label: t("settings.langDe") },
    { value: "en", label: t("settings.langEn") },
    { value: "both", label: t("settings.langBoth") },
  ];
  return (
    <SettingsSection icon={Globe} title={t("settings.detectionLanguage")} hint={t("settings.detectionLanguageHint")}>
      <ChoiceSelect
        label={t("settings.detectionLanguage")}
        value={detectionLanguage}
        choices={choices}
        onChange={(value) => void saveSetting("detection_language", value)}
      />
    </SettingsSection>
  );
}
