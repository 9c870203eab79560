import { History } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { SettingsSection } from "@/settings/SettingsSection";
import { ProcessingLogDialog } from "./ProcessingLogDialog";
import { EMPTY_LOG_FILTER, type LogFilterFields } from "./processingLog";

export function ProcessingLogSection() {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  // Kept while the section is shown, across closing and reopening the dialog.
  const [filter, setFilter] = useState<LogFilterFields>(EMPTY_LOG_FILTER);
  return (
    <SettingsSection icon={History} title={t("processingLog.title")} hint={t("processingLog.hint")}>
      <Button variant="outline" onClick={() => setOpen(true)}>
        <History className="h-4 w-4" aria-hidden />
        {t("processingLog.open")}
      </Button>
      <ProcessingLogDialog open={open} onOpenChange={setOpen} filter={filter} onFilterChange={setFilter} />
    </SettingsSection>
  );
}
