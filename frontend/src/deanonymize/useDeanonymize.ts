// The De-Anonymize tab's own state: what is typed, which input is shown, the last restore and
// whether one is running. It lives as long as the tab is shown. The paste box keeps its own text
// (a reply may be a megabyte); the draft here is the text it had when last read, which it shows
// again after the file input was shown, and what a prefill or a dropped text puts into it.
import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { api } from "@/lib/api/client";
import { failureText } from "@/lib/api/failureText";
import { useProjectStore } from "@/stores/project";
import { useUIStore } from "@/stores/ui";
import { restoreProjectId } from "./restoreProject";
import { fileRestoreResult, textRestoreResult, type RestoreResult } from "./restoreResult";

export type RestoreMode = "paste" | "file";

export function useDeanonymize() {
  const [mode, setMode] = useState<RestoreMode>("paste");
  const draft = useRef("");
  // Counts the texts put into the box from outside: each is a new box starting with the draft.
  const [draftVersion, setDraftVersion] = useState(0);
  const putDraft = useCallback((text: string) => {
    draft.current = text;
    setDraftVersion((version) => version + 1);
  }, []);
  const keepDraft = useCallback((text: string) => {
    draft.current = text;
  }, []);
  const draftText = useCallback(() => draft.current, []);
  const [result, setResult] = useState<RestoreResult | null>(null);
  const [processing, setProcessing] = useState(false);
  // Only the request started last may show its answer: a file dropped while another restore
  // runs must not be overwritten by the older answer arriving late.
  const latestRequest = useRef(0);

  const forgetRunningRequest = useCallback(() => {
    latestRequest.current += 1;
    setProcessing(false);
  }, []);

  useEffect(() => forgetRunningRequest, [forgetRunningRequest]);

  // A restored text belongs to the project whose mapping restored it: a switch takes it away, and
  // an answer still on its way is for the project that was left. What was typed stays.
  const projectId = useProjectStore((s) => s.currentProject?.id);
  const shownProject = useRef(projectId);
  useEffect(() => {
    if (shownProject.current === projectId) return;
    shownProject.current = projectId;
    forgetRunningRequest();
    setResult(null);
  }, [projectId, forgetRunningRequest]);

  // Text handed over while the tab was not shown is already waiting here on mount.
  const prefill = useUIStore((s) => s.deanonymizePrefillText);
  useEffect(() => {
    if (prefill === null) return;
    forgetRunningRequest();
    setMode("paste");
    putDraft(prefill);
    setResult(null);
    useUIStore.getState().clearDeanonymizePrefill();
  }, [prefill, forgetRunningRequest, putDraft]);

  const run = useCallback(async (request: (projectId: string) => Promise<RestoreResult>) => {
    const ticket = ++latestRequest.current;
    setProcessing(true);
    try {
      const restored = await request(restoreProjectId());
      if (ticket !== latestRequest.current) return;
      setResult(restored);
      useUIStore.getState().markRoundTripRestored();
    } catch (error) {
      if (ticket === latestRequest.current) toast.error(failureText(error, "deanonymize.failed"));
    } finally {
      if (ticket === latestRequest.current) setProcessing(false);
    }
  }, []);

  /** Restores the text the paste box holds, read from it by the caller. */
  const restoreText = useCallback(
    (sent: string) => {
      if (sent.trim() === "") return;
      void run(async (projectId) => textRestoreResult(sent, await api.anonymization.deanonymize(projectId, sent)));
    },
    [run],
  );

  const restoreFile = useCallback(
    (file: File) => {
      void run(async (projectId) => fileRestoreResult(await api.anonymization.deanonymizeFile(projectId, file)));
    },
    [run],
  );

  /** Text dropped on the file area goes into the paste box; nothing is restored yet. */
  const takeDroppedText = useCallback(
    (text: string) => {
      putDraft(text);
      setMode("paste");
    },
    [putDraft],
  );

  const startOver = useCallback(() => {
    putDraft("");
    setResult(null);
  }, [putDraft]);

  return { mode, setMode, draftText, draftVersion, keepDraft, result, processing, restoreText, restoreFile, takeDroppedText, startOver };
}

export type DeanonymizeController = ReturnType<typeof useDeanonymize>;
