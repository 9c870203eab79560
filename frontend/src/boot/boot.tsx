// The page's entry: tell the shell the page lives, learn where the backend is, then show the
// application and follow the backend's state.
import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { toast } from "sonner";
import "@/i18n";
import { App, type BackendState } from "@/app/App";
import { AppErrorBoundary } from "@/app/AppErrorBoundary";
import { installCrashCapture } from "@/crash/capture";
import { showUnexpectedAnswersWith } from "@/lib/api/shapes";
import { initBackendConnection, isInShell, onBackendDied, sendBootBeacon } from "@/lib/shell";
import { useThemeStore } from "@/stores/theme";
import { installContextMenuSuppression } from "./contextMenu";
import { waitForBackend } from "./waitForBackend";

export async function boot(rootElement: HTMLElement): Promise<void> {
  installCrashCapture();
  showUnexpectedAnswersWith(showUnexpectedAnswer);
  useThemeStore.getState().init();
  sendBootBeacon();
  await initBackendConnection();
  const inShell = isInShell();
  if (inShell) installContextMenuSuppression();

  const root = createRoot(rootElement);
  renderApp(root, inShell ? "starting" : "ready");
  if (!inShell) return;

  void onBackendDied(() => renderApp(root, "died"));
  renderApp(root, await waitForBackend());
}

// One notice however many reads come back unreadable at once; the request goes to the console.
function showUnexpectedAnswer(error: Error & { path: string }): void {
  console.error(`unexpected answer to ${error.path}`);
  toast.error(error.message, { id: "unexpected-answer" });
}

function renderApp(root: Root, backendState: BackendState): void {
  root.render(
    <StrictMode>
      <AppErrorBoundary>
        <App backendState={backendState} />
      </AppErrorBoundary>
    </StrictMode>,
  );
}
