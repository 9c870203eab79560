// The page's entry: tell the shell the page lives, learn where the backend is, then show the
// application and follow the backend's state.
import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import "@/i18n";
import { App, type BackendState } from "@/app/App";
import { AppErrorBoundary } from "@/app/AppErrorBoundary";
import { installCrashCapture } from "@/crash/capture";
import { initBackendConnection, isInShell, onBackendDied, sendBootBeacon } from "@/lib/shell";
import { useThemeStore } from "@/stores/theme";
import { installContextMenuSuppression } from "./contextMenu";
import { waitForBackend } from "./waitForBackend";

export async function boot(rootElement: HTMLElement): Promise<void> {
  installCrashCapture();
  useThemeStore.getState().init();
  sendBootBeacon();
  await initBackendConnection();
  const inShell = isInShell();
  if (inShell) installContextMenuSuppression();

  const root = createRoot(rootElement);
  renderApp(root, inShell ? "starting" : "ready");
  if (!inShell) return;

  void onBackendDied(() => renderApp(root, "died"));
  const ready = await waitForBackend();
  renderApp(root, ready ? "ready" : "failed");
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
