import { Lock } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { AnonymizationStats, MappingEntry } from "@/lib/api/types";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useProjectStore } from "@/stores/project";
import { MappingExportButton } from "./MappingExportButton";
import { MappingTable } from "./MappingTable";
import { projectDisplayName } from "@/projects/projectNames";

export interface MappingPanelProps {
  mapping: MappingEntry[];
  stats: AnonymizationStats | null;
}

export function MappingPanel({ mapping, stats }: MappingPanelProps) {
  const { t } = useTranslation();
  const resultProjectId = useAnonymizationStore((s) => s.projectId);
  const currentProject = useProjectStore((s) => s.currentProject);
  const projectId = resultProjectId ?? currentProject?.id ?? "default";
  return (
    <section className="flex h-full min-h-0 flex-col" aria-labelledby="mapping-panel-title">
      <header className="flex items-center gap-2 border-b px-3 py-2">
        <Lock className="h-4 w-4 text-muted-foreground" aria-hidden />
        <h2 id="mapping-panel-title" className="text-sm font-semibold">
          {t("anonymize.mapping")}
        </h2>
        <span className="ml-auto whitespace-nowrap text-xs text-muted-foreground">{t("anonymize.mappingEntries", { count: mapping.length })}</span>
        <MappingExportButton projectId={projectId} projectName={currentProject ? projectDisplayName(currentProject) : undefined} disabled={mapping.length === 0} />
      </header>
      {stats && (
        <p className="border-b px-3 py-1.5 text-xs text-muted-foreground">
          {t("anonymize.replacements", { count: stats.total_replacements })}
          {" · "}
          {t("anonymize.types", { count: stats.pii_types_found.length })}
        </p>
      )}
      <MappingTable mapping={mapping} className="flex-1 py-1" />
      <footer className="border-t px-3 py-1.5 text-[10px] text-muted-foreground">{t("anonymize.mappingEncrypted")}</footer>
    </section>
  );
}
