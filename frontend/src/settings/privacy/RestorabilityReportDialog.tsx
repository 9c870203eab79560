import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogFooter } from "@/components/ui/dialog";
import type { RestorabilityFindingStatus, RestorabilityReport } from "@/lib/api/types";
import i18n from "@/i18n";

const FINDING_TEXT_KEYS: Record<RestorabilityFindingStatus, string> = {
  stale: "restorability.statusStale",
  drift: "restorability.statusDrift",
  restore_mismatch: "restorability.statusDrift",
  text_unreadable: "restorability.statusTextUnreadable",
};

const BOX = "rounded-md border p-3 text-sm";

/** Open while a report with findings is held; closing drops the report. */
export function RestorabilityReportDialog({ report, onClose }: { report: RestorabilityReport | null; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <Dialog open={report !== null} onOpenChange={(open) => !open && onClose()}>
      {report && (
        <DialogContent
          title={t("restorability.resultsTitle")}
          description={t("restorability.resultsSummary", { ok: report.ok, checked: report.checked })}
        >
          <ul className="max-h-72 [&>*+*]:mt-2 overflow-y-auto">
            {report.destroyed_projects.map((project) => (
              <li key={`destroyed-${project.project_id}`} className={BOX}>
                <p className="font-medium">{project.project_name || project.project_id}</p>
                <p className="text-muted-foreground">
                  {t("restorability.destroyedInfo", { date: new Date(project.destroyed_at).toLocaleDateString(i18n.language) })}
                </p>
              </li>
            ))}
            {report.mapping_findings.map((finding) => (
              <li
                key={`mapping-${finding.project_id}`}
                className={`${BOX} border-amber-300 bg-amber-50 text-amber-900 dark:border-amber-800 dark:bg-amber-950/50 dark:text-amber-100`}
              >
                <p className="font-medium">{finding.project_name || finding.project_id}</p>
                <p>{t("restorability.mappingUnreadable", { count: finding.affected_documents })}</p>
              </li>
            ))}
            {report.findings.map((finding) => (
              <li key={`document-${finding.document_id}`} className={BOX}>
                <p className="font-medium">{finding.filename || t("restorability.untitledDocument")}</p>
                {finding.project_name && <p className="text-xs text-muted-foreground">{finding.project_name}</p>}
                <p className="mt-1 text-muted-foreground">{t(FINDING_TEXT_KEYS[finding.status] ?? "restorability.statusUnknown")}</p>
              </li>
            ))}
          </ul>
          <DialogFooter>
            <Button variant="outline" onClick={onClose}>
              {t("common.close")}
            </Button>
          </DialogFooter>
        </DialogContent>
      )}
    </Dialog>
  );
}
