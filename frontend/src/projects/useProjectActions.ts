// Creating and switching projects end the work on the open document, so both ask first when a
// detection is still running.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { switchProject } from "@/actions/project";
import { confirmLeaveRunningDetection } from "@/detection/run";
import { useProjectStore } from "@/stores/project";
import { uniqueProjectName } from "./projectNames";

export function useProjectActions() {
  const { t } = useTranslation();
  const [creating, setCreating] = useState(false);

  const leave = () => confirmLeaveRunningDetection(t("detection.leaveRunningConfirm"));

  const selectProject = async (id: string) => {
    if (!(await leave())) return;
    await switchProject(id);
  };

  // The new project takes the default name in the interface language, numbered when another
  // project has it already; Rename gives it its own.
  const createProject = async () => {
    if (!(await leave())) return;
    setCreating(true);
    try {
      const store = useProjectStore.getState();
      const project = await store.createProject(uniqueProjectName(t("projects.defaultProject"), store.projects));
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
