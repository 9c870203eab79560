import { Download, Loader2 } from "lucide-react";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/components/ui/dropdown-menu";
import { exportMapping } from "./exportMapping";

export interface MappingExportButtonProps {
  projectId: string;
  projectName: string | null | undefined;
  disabled?: boolean;
}

export function MappingExportButton({ projectId, projectName, disabled = false }: MappingExportButtonProps) {
  const { t } = useTranslation();
  const [isExporting, setExporting] = useState(false);
  // The menu's items stay under the pointer while the menu fades out, so the second click of a
  // double click selects again before any render could disable them: the guard is not state. It
  // holds from a choice until the menu is opened again, as a quick export can end before the
  // second click arrives.
  const chosen = useRef(false);
  const run = async (format: "json" | "csv") => {
    if (chosen.current) return;
    chosen.current = true;
    setExporting(true);
    try {
      await exportMapping(projectId, projectName, format);
    } finally {
      setExporting(false);
    }
  };
  const opened = (open: boolean) => {
    if (open) chosen.current = false;
  };
  return (
    <DropdownMenu onOpenChange={opened}>
      <DropdownMenuTrigger asChild>
        <Button variant="ghost" size="sm" disabled={disabled || isExporting}>
          {isExporting ? <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden /> : <Download className="h-3.5 w-3.5" aria-hidden />}
          {t("exportMapping.export")}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        <DropdownMenuItem onSelect={() => void run("json")}>{t("exportMapping.json")}</DropdownMenuItem>
        <DropdownMenuItem onSelect={() => void run("csv")}>{t("exportMapping.csv")}</DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
