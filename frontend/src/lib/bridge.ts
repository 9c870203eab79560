// The shell's page bridge, present as window.__QUELDA__ in every page of the shell's main window.
// Outside the shell it is absent.

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => void;

export interface ShellBridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn>;
}

declare global {
  interface Window {
    __QUELDA__?: ShellBridge;
  }
}

export function shellBridge(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__QUELDA__;
}

/** Whether the page runs inside the shell's window: the bridge is the sign. */
export function isInShell(): boolean {
  return shellBridge() !== undefined;
}
