import { Palette } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useThemeStore, type Theme } from "@/stores/theme";
import { ChoiceSelect } from "../ChoiceSelect";
import { SettingsSection } from "../SettingsSection";

export function AppearanceSection() {
  const { t } = useTranslation();
  const theme = useThemeStore((s) => s.theme);
  const setTheme = useThemeStore((s) => s.setTheme);
  const choices = [
    { value: "system", label: t("settings.themeSystem") },
    { value: "light", label: t("settings.themeLight") },
    { value: "dark", label: t("settings.themeDark") },
  ];
  return (
    <SettingsSection icon={Palette} title={t("settings.theme")} hint={t("settings.themeHint")}>
      <ChoiceSelect label={t("settings.theme")} value={theme} choices={choices} onChange={(value) => setTheme(value as Theme)} />
    </SettingsSection>
  );
}
