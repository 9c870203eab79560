// The two dialogs of the project switcher. Each keeps its own text and running flag; both end
// when the dialog closes.
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { deleteProject } from "@/actions/project";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogFooter } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Spinner } from "@/components/ui/spinner";
import type { Project } from "@/lib/api/types";
import { useProjectStore } from "@/stores/project";
import { isProjectNameTaken, PROJECT_NAME_MAX_LENGTH, projectDisplayName } from "./projectNames";

interface DialogProps {
  project: Project | null;
  onClose: () => void;
}

export function RenameProjectDialog({ project, onClose }: DialogProps) {
  const { t } = useTranslation();
  return (
    <Dialog open={project !== null} onOpenChange={(open) => !open && onClose()}>
      {project && (
        <DialogContent title={t("projects.renameProject")}>
          {/* Keyed by project, so the field starts from that project's name each time. */}
          <RenameForm key={project.id} project={project} onClose={onClose} />
        </DialogContent>
      )}
    </Dialog>
  );
}

function RenameForm({ project, onClose }: { project: Project; onClose: () => void }) {
  const { t } = useTranslation();
  const [name, setName] = useState(project.name);
  const [refused, setRefused] = useState(false);
  const [saving, setSaving] = useState(false);
  const taken = useProjectStore((s) => isProjectNameTaken(name, s.projects, project.id));
  const trimmed = name.trim();
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "" || taken || saving) return;
    setSaving(true);
    setRefused(false);
    try {
      await useProjectStore.getState().renameProject(project.id, trimmed);
    } catch {
      // The project keeps its old name: say so and leave the typed name in the field.
      setRefused(true);
      return;
    } finally {
      setSaving(false);
    }
    toast.success(t("toast.projectRenamed"));
    onClose();
  };
  const problem = taken ? t("projects.nameTaken") : refused ? t("projects.renameFailed") : null;
  return (
    <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-4">
      <Input
        autoFocus
        aria-label={t("projects.projectName")}
        placeholder={t("projects.projectName")}
        value={name}
        maxLength={PROJECT_NAME_MAX_LENGTH}
        aria-invalid={problem !== null}
        onChange={(event) => {
          setName(event.target.value);
          setRefused(false);
        }}
      />
      {problem && (
        <p role="alert" className="text-sm text-destructive">
          {problem}
        </p>
      )}
      <DialogFooter>
        <Button variant="outline" onClick={onClose}>
          {t("common.cancel")}
        </Button>
        <Button type="submit" disabled={trimmed === "" || taken || saving}>
          {t("common.rename")}
        </Button>
      </DialogFooter>
    </form>
  );
}

export function DeleteProjectDialog({ project, onClose }: DialogProps) {
  const { t } = useTranslation();
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const close = () => {
    setError(null);
    onClose();
  };
  const remove = async (target: Project) => {
    setDeleting(true);
    setError(null);
    try {
      await deleteProject(target.id);
    } catch (failure) {
      // The project is still there: say so and keep the dialog open, rather than close as if it were gone.
      console.error("[deleteProject] FAILED:", failure);
      setError(t("projects.deleteFailed"));
      return;
    } finally {
      setDeleting(false);
    }
    toast.success(t("toast.projectDeleted"));
    close();
  };
  return (
    <Dialog open={project !== null} onOpenChange={(open) => !open && !deleting && close()}>
      {project && (
        <DialogContent
          title={t("projects.deleteProject")}
          // The destruction certificate goes with the project; the dialog that made it promised it could be saved again.
          description={t(project.mapping_destroyed_at ? "projects.deleteConfirmCertificate" : "projects.deleteConfirm", {
            name: projectDisplayName(project),
          })}
        >
          {error && (
            <p role="alert" className="text-sm text-destructive">
              {error}
            </p>
          )}
          <DialogFooter>
            <Button variant="outline" onClick={close} disabled={deleting}>
              {t("common.cancel")}
            </Button>
            <Button variant="destructive" onClick={() => void remove(project)} disabled={deleting}>
              {deleting && <Spinner label={t("common.delete")} />}
              {t("common.delete")}
            </Button>
          </DialogFooter>
        </DialogContent>
      )}
    </Dialog>
  );
}
