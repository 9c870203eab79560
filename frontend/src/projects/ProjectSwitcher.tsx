// The header's project control: a single "New Project" button while there is at most one
// project, else a menu to switch, create, rename and delete.
import { ChevronDown, Folder, Pencil, Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuGroup,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import { SimpleTooltip, TooltipProvider } from "@/components/ui/tooltip";
import type { Project } from "@/lib/api/types";
import { DEFAULT_PROJECT_ID, useProjectStore } from "@/stores/project";
import { DeleteProjectDialog, RenameProjectDialog } from "./ProjectDialogs";
import { projectDisplayName } from "./projectNames";
import { useProjectActions } from "./useProjectActions";

const ICON_ITEM = "h-7 w-7 shrink-0 justify-center p-0 text-muted-foreground data-[highlighted]:text-foreground";

function ProjectRow({
  project,
  current,
  onSelect,
  onRename,
  onDelete,
}: {
  project: Project;
  current: boolean;
  onSelect: () => void;
  onRename: () => void;
  onDelete: () => void;
}) {
  const { t } = useTranslation();
  const editable = project.id !== DEFAULT_PROJECT_ID;
  return (
    <DropdownMenuGroup aria-label={projectDisplayName(project)} className="flex items-center gap-0.5">
      <DropdownMenuItem onSelect={onSelect} className="min-w-0 flex-1 flex-col items-start gap-0">
        <span className={current ? "w-full truncate font-medium" : "w-full truncate"}>{projectDisplayName(project)}</span>
        <span className="text-xs text-muted-foreground">{t("projects.documents", { count: project.document_count })}</span>
      </DropdownMenuItem>
      {editable && (
        <>
          <SimpleTooltip content={t("common.rename")}>
            <DropdownMenuItem aria-label={t("common.rename")} onSelect={onRename} className={ICON_ITEM}>
              <Pencil className="h-3.5 w-3.5" aria-hidden />
            </DropdownMenuItem>
          </SimpleTooltip>
          <SimpleTooltip content={t("common.delete")}>
            <DropdownMenuItem aria-label={t("common.delete")} onSelect={onDelete} className={ICON_ITEM}>
              <Trash2 className="h-3.5 w-3.5" aria-hidden />
            </DropdownMenuItem>
          </SimpleTooltip>
        </>
      )}
    </DropdownMenuGroup>
  );
}

export function ProjectSwitcher() {
  const { t } = useTranslation();
  const projects = useProjectStore((s) => s.projects);
  const currentProject = useProjectStore((s) => s.currentProject);
  const { creating, createProject, selectProject } = useProjectActions();
  const [renaming, setRenaming] = useState<Project | null>(null);
  const [deleting, setDeleting] = useState<Project | null>(null);

  if (projects.length <= 1) {
    return (
      <Button variant="ghost" size="sm" onClick={() => void createProject()} disabled={creating}>
        <Plus className="h-4 w-4" aria-hidden />
        {t("projects.newProject")}
      </Button>
    );
  }

  return (
    <TooltipProvider>
      <DropdownMenu onOpenChange={(open) => open && void useProjectStore.getState().loadProjects()}>
        <DropdownMenuTrigger asChild>
          <Button variant="ghost" size="sm">
            <Folder className="h-4 w-4" aria-hidden />
            <span className="max-w-[150px] truncate">{currentProject ? projectDisplayName(currentProject) : "—"}</span>
            <ChevronDown className="h-4 w-4 opacity-60" aria-hidden />
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="start" className="w-64">
          <DropdownMenuLabel>{t("projects.switchProject")}</DropdownMenuLabel>
          <DropdownMenuSeparator />
          {projects.map((project) => (
            <ProjectRow
              key={project.id}
              project={project}
              current={project.id === currentProject?.id}
              onSelect={() => void selectProject(project.id)}
              onRename={() => setRenaming(project)}
              onDelete={() => setDeleting(project)}
            />
          ))}
          <DropdownMenuSeparator />
          <DropdownMenuItem onSelect={() => void createProject()} disabled={creating}>
            <Plus className="h-4 w-4" aria-hidden />
            {t("projects.newProject")}
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
      <RenameProjectDialog project={renaming} onClose={() => setRenaming(null)} />
      <DeleteProjectDialog project={deleting} onClose={() => setDeleting(null)} />
    </TooltipProvider>
  );
}
