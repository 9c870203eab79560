import { MonitorSmartphone } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { SettingsSection } from "@/settings/SettingsSection";
import { MoveMachineWizard } from "./MoveMachineWizard";

export function MoveMachineSection() {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <SettingsSection icon={MonitorSmartphone} title={t("settings.moveMachine")} hint={t("settings.moveMachineHint")}>
      <Button variant="outline" onClick={() => setOpen(true)}>
        {t("settings.moveMachineStart")}
      </Button>
      <MoveMachineWizard open={open} onOpenChange={setOpen} />
    </SettingsSection>
  );
}
