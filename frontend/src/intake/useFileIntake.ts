// Picking and checking a file, shared by every place that takes one in.
import { useCallback, useEffect, useRef } from "react";
import { toast } from "sonner";
import { uploadFile } from "@/actions/document";
import { isInShell, pickFile, type FileFacts } from "@/lib/shell";
import { ACCEPTED_EXTENSIONS, fileRefusal } from "./fileChecks";

export type FileReceiver = (file: File) => Promise<void> | void;

/** Shows the refusal, if any; gives whether the file may go on. */
export function admitFile(facts: FileFacts): boolean {
  const refusal = fileRefusal(facts);
  if (refusal !== null) toast.error(refusal);
  return refusal === null;
}

export function useFileIntake(onFile?: FileReceiver) {
  const receiver = useRef(onFile);
  receiver.current = onFile;
  const input = useRef<HTMLInputElement | null>(null);

  const handleFile = useCallback(async (file: File) => {
    if (!admitFile(file)) return;
    await (receiver.current ?? uploadFile)(file);
  }, []);

  // Outside the shell a hidden file input does the picking: one per hook, made when first needed
  // and removed with the hook.
  useEffect(
    () => () => {
      input.current?.remove();
      input.current = null;
    },
    [],
  );

  const hiddenInput = useCallback(() => {
    if (input.current) return input.current;
    const element = document.createElement("input");
    element.type = "file";
    element.accept = ACCEPTED_EXTENSIONS;
    element.style.display = "none";
    element.addEventListener("change", () => {
      const file = element.files?.[0];
      // Emptied so that choosing the same file again is a change too.
      element.value = "";
      if (file) void handleFile(file);
    });
    document.body.appendChild(element);
    input.current = element;
    return element;
  }, [handleFile]);

  const openFilePicker = useCallback(async () => {
    if (!isInShell()) {
      hiddenInput().click();
      return;
    }
    const file = await pickFile(ACCEPTED_EXTENSIONS, admitFile);
    if (file) await handleFile(file);
  }, [handleFile, hiddenInput]);

  return { handleFile, openFilePicker };
}
