// Which project's mapping a restore uses, said beside the control that starts it: after a switch
// of project the typed reply stays, and a reply restored with another project's people must not
// come as a surprise.
import { FolderLock } from "lucide-react";
import { useTranslation } from "react-i18next";
import { projectDisplayName } from "@/projects/projectNames";
import { useProjectStore } from "@/stores/project";
import { useRestoreProjectId } from "./restoreProject";

export function RestoreProjectNote() {
  const { t } = useTranslation();
  const projectId = useRestoreProjectId();
  const project = useProjectStore((s) => s.projects.find((candidate) => candidate.id === projectId) ?? null);
  const name = project ? projectDisplayName(project) : projectDisplayName({ id: projectId, name: projectId });
  const text = t("deanonymize.restoresWith", { name });
  // A long name is cut to the line beside the button, which keeps its own width; the whole
  // sentence stays readable on hover.
  return (
    <p className="flex min-w-0 items-center gap-1.5 text-sm text-muted-foreground">
      <FolderLock className="h-4 w-4 shrink-0" aria-hidden />
      <span className="truncate" title={text}>
        {text}
      </span>
    </p>
  );
}
