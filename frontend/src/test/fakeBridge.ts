// A stand-in for the shell's page bridge: commands answer from a table of handlers, events are
// sent by the test, and every call is recorded. Like the shell, it saves the page's downloads and
// reports each one finished (or failed, when the test says so).
import type { ShellBridge, ShellEvent } from "@/lib/bridge";

type Handler = (args: Record<string, unknown> | undefined) => unknown;

export interface FakeBridge extends ShellBridge {
  calls: { command: string; args?: Record<string, unknown> }[];
  handle(command: string, handler: Handler): void;
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  failListen: Set<string>;
  /** The names of the downloads "saved" so far, in order. */
  downloads: string[];
  /** When set, every download fails with this text. */
  failDownloads: string | null;
}

const anchorClick = HTMLAnchorElement.prototype.click;

export function installFakeBridge(): FakeBridge {
  const handlers = new Map<string, Handler>();
  const listeners = new Map<string, Set<(event: ShellEvent<unknown>) => void>>();
  let nextId = 1;
  const bridge: FakeBridge = {
    calls: [],
    failListen: new Set(),
    handle: (command, handler) => handlers.set(command, handler),
    invoke<T>(command: string, args?: Record<string, unknown>) {
      bridge.calls.push({ command, args });
      const handler = handlers.get(command);
      if (!handler) return Promise.reject(`Command ${command} not found`);
      try {
        return Promise.resolve(handler(args) as T);
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen(event, handler) {
      if (bridge.failListen.has(event)) return Promise.reject("listen refused");
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const wrapped = handler as (event: ShellEvent<unknown>) => void;
      set.add(wrapped);
      return Promise.resolve(() => void set.delete(wrapped));
    },
    emit(event, payload = null) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, id: nextId++, payload });
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    downloads: [],
    failDownloads: null,
  };
  HTMLAnchorElement.prototype.click = function (this: HTMLAnchorElement) {
    if (!this.download || !this.href.startsWith("blob:")) return anchorClick.call(this);
    const url = this.href;
    const name = this.download;
    queueMicrotask(() => {
      if (bridge.failDownloads !== null) return bridge.emit("download-failed", { url, error: bridge.failDownloads });
      bridge.downloads.push(name);
      bridge.emit("download-finished", { url, name });
    });
  };
  window.__QUELDA__ = bridge;
  return bridge;
}

export function removeFakeBridge(): void {
  HTMLAnchorElement.prototype.click = anchorClick;
  delete window.__QUELDA__;
}
