import { Award, Download, ScrollText, Shield, Trash2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { MappingExportButton } from "@/anonymize/MappingExportButton";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import type { Project } from "@/lib/api/types";
import { ChoiceSelect } from "@/settings/ChoiceSelect";
import { SettingsSection } from "@/settings/SettingsSection";
import { useProjectStore } from "@/stores/project";
import { chosenProject, downloadDestructionCertificate } from "./compliance";
import { DestroyMappingDialog } from "./DestroyMappingDialog";
import { useBusy } from "./useBusy";
import i18n from "@/i18n";
import { projectDisplayName } from "@/projects/projectNames";

export function ComplianceSection() {
  const { t } = useTranslation();
  const projects = useProjectStore((s) => s.projects);
  const currentProject = useProjectStore((s) => s.currentProject);
  const [pickedId, setPickedId] = useState<string | null>(null);
  // The dialog belongs to the project it was opened for: when that project leaves the list it closes
  // rather than go on with the next one.
  const [destroyFor, setDestroyFor] = useState<string | null>(null);
  const [busy, run] = useBusy();
  const project = chosenProject(projects, currentProject, pickedId);
  if (!project) return null;

  const saveCertificate = () => void run(() => downloadDestructionCertificate(project.id, projectDisplayName(project)));
  const destroyedOn = project.mapping_destroyed_at;

  return (
    <SettingsSection icon={ScrollText} title={t("settings.compliance")} hint={t("settings.complianceHint")}>
      {projects.length > 1 && (
        <div className="w-64">
          <ChoiceSelect
            label={t("projects.projectName")}
            value={project.id}
            choices={projects.map((p) => ({ value: p.id, label: projectDisplayName(p) }))}
            onChange={setPickedId}
          />
        </div>
      )}

      <div className="flex flex-wrap items-center gap-3">
        <MappingExportButton projectId={project.id} projectName={projectDisplayName(project)} disabled={!project.has_mapping} />
        <p className="text-xs text-muted-foreground">
          {t(project.has_mapping ? "exportMapping.hint" : "exportMapping.noMappingForProject")}
        </p>
      </div>

      <DestructionBlock project={project} busy={busy} onCertificate={saveCertificate} onDestroy={() => setDestroyFor(project.id)} />

      {destroyedOn && project.has_mapping && (
        <p className="flex items-center gap-2 text-sm">
          <Download className="h-4 w-4 text-muted-foreground" aria-hidden />
          <button
            type="button"
            className="text-primary underline-offset-4 hover:underline disabled:opacity-50"
            disabled={busy}
            onClick={saveCertificate}
          >
            {t("destroyMapping.previousCertificate", { date: new Date(destroyedOn).toLocaleDateString(i18n.language) })}
          </button>
        </p>
      )}

      <DestroyMappingDialog
        project={project}
        open={destroyFor === project.id}
        onOpenChange={(open) => setDestroyFor(open ? project.id : null)}
      />
    </SettingsSection>
  );
}

function DestructionBlock({
  project,
  busy,
  onCertificate,
  onDestroy,
}: {
  project: Project;
  busy: boolean;
  onCertificate: () => void;
  onDestroy: () => void;
}) {
  const { t } = useTranslation();
  if (project.mapping_destroyed_at && !project.has_mapping) {
    return (
      <div className="[&>*+*]:mt-3 rounded-md border p-3 text-sm">
        <p className="flex items-start gap-2">
          <Shield className="mt-0.5 h-4 w-4 shrink-0 text-emerald-600" aria-hidden />
          {t("destroyMapping.destroyedOn", { date: new Date(project.mapping_destroyed_at).toLocaleString(i18n.language) })}
        </p>
        <Button variant="outline" size="sm" disabled={busy} onClick={onCertificate}>
          {busy ? <Spinner label={t("common.processing")} /> : <Award className="h-4 w-4" aria-hidden />}
          {t("destroyMapping.certificate")}
        </Button>
      </div>
    );
  }
  if (project.has_mapping) {
    return (
      <div className="[&>*+*]:mt-1">
        <Button variant="destructive" onClick={onDestroy}>
          <Trash2 className="h-4 w-4" aria-hidden />
          {t("destroyMapping.action")}
        </Button>
        <p className="text-xs text-muted-foreground">{t("destroyMapping.hint")}</p>
      </div>
    );
  }
  return <p className="text-sm text-muted-foreground">{t("destroyMapping.nothingToDestroy")}</p>;
}
