import { FolderOpen, Mail } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { SUPPORT_MAIL_URL } from "@/lib/hosts";
import { isInShell, openExternal, openLogsFolder } from "@/lib/shell";

export function SupportActions() {
  const { t } = useTranslation();
  return (
    <div className="flex items-center justify-center gap-2">
      {isInShell() && (
        <Button variant="ghost" size="sm" onClick={() => void openLogsFolder()}>
          <FolderOpen className="h-4 w-4" />
          {t("settings.openLogs")}
        </Button>
      )}
      <Button variant="ghost" size="sm" onClick={() => void openExternal(SUPPORT_MAIL_URL)}>
        <Mail className="h-4 w-4" />
        {t("settings.contactSupport")}
      </Button>
    </div>
  );
}
