import { useEffect, useState, type DragEvent, type ReactNode } from "react";
import { toast } from "sonner";
import { pasteText } from "@/actions/document";
import i18n from "@/i18n";
import { cn } from "@/lib/cn";
import type { UnlistenFn } from "@/lib/bridge";
import { isInShell, listenShell, readPathAsFile } from "@/lib/shell";
import { admitFile, useFileIntake, type FileReceiver } from "./useFileIntake";

interface DropZoneProps {
  children: ReactNode;
  onFile?: FileReceiver;
  onText?: (text: string) => void;
}

interface DroppedPaths {
  paths?: string[];
}

/**
 * Dropped text as it is, not trimmed, except that a lone carriage return (old Mac line ends) is a
 * line end, as in a loaded file; CRLF stays as it came.
 */
export function droppedText(text: string): string {
  return text.replace(/\r(?!\n)/g, "\n");
}

export function DropZone({ children, onFile, onText }: DropZoneProps) {
  const { handleFile } = useFileIntake(onFile);
  const [dragging, setDragging] = useState(false);
  useShellDrops(handleFile, setDragging);

  const onDragOver = (event: DragEvent) => {
    event.preventDefault();
    setDragging(true);
  };
  const onDragLeave = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    const file = event.dataTransfer.files[0];
    if (file) {
      void handleFile(file);
      return;
    }
    const text = droppedText(event.dataTransfer.getData("text/plain"));
    if (text === "") return;
    if (onText) onText(text);
    else void pasteText(text);
  };

  return (
    <div
      data-dragging={dragging || undefined}
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
      className={cn(
        "rounded-lg border-2 border-dashed p-4 transition-colors",
        dragging ? "border-primary bg-primary/5" : "border-muted",
      )}
    >
      {children}
    </div>
  );
}

// The shell reports files dragged anywhere over the window, with their paths.
function useShellDrops(handleFile: (file: File) => Promise<void>, setDragging: (on: boolean) => void): void {
  useEffect(() => {
    if (!isInShell()) return;
    let disposed = false;
    const unlisteners: UnlistenFn[] = [];
    const listen = <T,>(event: string, handler: (payload: T) => void) =>
      listenShell<T>(event, (e) => handler(e.payload)).then((unlisten) => {
        if (disposed) unlisten();
        else unlisteners.push(unlisten);
      });
    Promise.all([
      listen("drag-enter", () => setDragging(true)),
      listen("drag-over", () => setDragging(true)),
      listen("drag-leave", () => setDragging(false)),
      listen<DroppedPaths | null>("drag-drop", (payload) => {
        setDragging(false);
        const path = payload?.paths?.[0];
        if (path) void takeDroppedPath(path, handleFile);
      }),
    ]).catch((error) => console.error("[DropZone] drag-drop listener failed:", error));
    return () => {
      disposed = true;
      unlisteners.forEach((unlisten) => unlisten());
    };
  }, [handleFile, setDragging]);
}

async function takeDroppedPath(path: string, handleFile: (file: File) => Promise<void>): Promise<void> {
  let file: File | null;
  try {
    file = await readPathAsFile(path, admitFile);
  } catch (error) {
    console.error("[DropZone] reading the dropped file failed:", error);
    toast.error(i18n.t("apiErrors.uploadFailed"));
    return;
  }
  if (file) await handleFile(file);
}
