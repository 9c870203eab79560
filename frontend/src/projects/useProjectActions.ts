// Creating and switching projects end the work on the open document, so both ask first when a
// detection is still running.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { switchProject } from "@/actions/project";
import { confirmLeaveRunningDetection } from "@/detection/run";
import { useProjectStore } from "@/stores/project";

export function useProjectActions() {
  const { t } = useTranslation();
  const [creating, setCreating] = useState(false);

  const leave = () => confirmLeaveRunningDetection(t("detection.leaveRunningConfirm"));

  const selectProject = async (id: string) => {
    if (!(await leave())) return;
    await switchProject(id);
  };

  // The new project takes the default name in the interface language; Rename gives it its own.
  const createProject = async () => {
    if (!(await leave())) return;
    setCreating(true);
    try {
      const project = await useProjectStore.getState().createProject(t("projects.defaultProject"));
      await switchProject(project.id);
      toast.success(t("toast.projectCreated"));
    } catch {
      // Nothing was created; the list stays as it was.
    } finally {
      setCreating(false);
    }
  };

  return { creating, createProject, selectProject };
}
