import { Compass, FolderOpen, Info, Mail } from "lucide-react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { useAppVersion } from "@/app/useAppVersion";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { SUPPORT_MAIL_URL } from "@/lib/hosts";
import { isInShell, LOGS_FOLDER_DISPLAY, openExternal, openLogsFolder } from "@/lib/shell";
import { useSettingsStore } from "@/stores/settings";
import { showOnboardingTourAgain } from "../pageActions";
import { SettingsSection } from "../SettingsSection";
import { legalLinks } from "./legalLinks";

export function AboutSection() {
  const { t, i18n } = useTranslation();
  const version = useAppVersion();
  const crashReportingAvailable = useSettingsStore((s) => s.crashReportingAvailable);
  const openLogs = async () => {
    if (!(await openLogsFolder())) toast.info(t("settings.logsPathHint", { path: LOGS_FOLDER_DISPLAY }));
  };
  return (
    <SettingsSection icon={Info} title={t("settings.about")}>
      <Badge variant="outline">{version ? t("settings.version", { version }) : "–"}</Badge>
      <p className="text-sm text-muted-foreground">{t("settings.localPromise")}</p>
      {crashReportingAvailable && <p className="text-sm text-muted-foreground">{t("settings.localPromiseCrashNote")}</p>}
      <div className="flex flex-wrap gap-2">
        <Button variant="outline" size="sm" onClick={() => void showOnboardingTourAgain()}>
          <Compass className="h-4 w-4" aria-hidden />
          {t("settings.showTour")}
        </Button>
        <Button variant="outline" size="sm" onClick={() => void openExternal(SUPPORT_MAIL_URL)}>
          <Mail className="h-4 w-4" aria-hidden />
          {t("settings.contactSupport")}
        </Button>
        {isInShell() && (
          <Button variant="outline" size="sm" onClick={() => void openLogs()}>
            <FolderOpen className="h-4 w-4" aria-hidden />
            {t("settings.openLogs")}
          </Button>
        )}
      </div>
      <div className="flex flex-wrap gap-4 text-xs">
        {legalLinks(i18n.language).map(({ labelKey, url }) => (
          <a
            key={labelKey}
            href={url}
            onClick={(event) => {
              event.preventDefault();
              void openExternal(url);
            }}
            className="text-muted-foreground underline-offset-4 hover:text-foreground hover:underline"
          >
            {t(labelKey)}
          </a>
        ))}
      </div>
    </SettingsSection>
  );
}
