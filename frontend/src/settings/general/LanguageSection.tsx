import { Languages } from "lucide-react";
import { useTranslation } from "react-i18next";
import { shownSettings, useSettingsStore } from "@/stores/settings";
import { ChoiceSelect } from "../ChoiceSelect";
import { saveSetting } from "../saveSetting";
import { SettingsSection } from "../SettingsSection";

// Each language is named in itself, whatever the interface language is.
const LANGUAGES = [
  { value: "en", label: "English" },
  { value: "de", label: "Deutsch" },
] as const;

export function LanguageSection() {
  const { t } = useTranslation();
  const uiLanguage = useSettingsStore((s) => shownSettings(s).uiLanguage);
  return (
    <SettingsSection icon={Languages} title={t("settings.language")} hint={t("settings.languageHint")}>
      <ChoiceSelect
        label={t("settings.language")}
        value={uiLanguage}
        choices={LANGUAGES}
        onChange={(language) => void saveSetting("ui_language", language)}
      />
    </SettingsSection>
  );
}
