// Types of shell-driver.mjs, for tests written in TypeScript.
import type { ChildProcess } from 'node:child_process';

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

export interface AutomationTarget {
  inspectorPort: number;
  arguments: string[];
  environment: Record<string, string>;
}

/** The bound of every wait for something observable, far beyond an idle machine's need. */
export const WAIT_MS: number;
export function freePort(): Promise<number>;
export function automationTarget(): Promise<AutomationTarget>;
/** The automation session ended on the window's side (its web process died, the program ended). */
export class SessionLostError extends Error {}
export function retryUntil<T>(check: () => Promise<T | undefined>, timeoutMs: number, what: string): Promise<T>;
export function artifactPath(name: string): string;
export function backendRequest<T = Json>(page: PageDriver, method: string, path: string, body?: Json): Promise<T>;

export class PageDriver {
  static attach(target: AutomationTarget, options?: { timeoutMs?: number; explainLoss?: () => Promise<string> }): Promise<PageDriver>;
  eval<T = Json>(expression: string): Promise<T>;
  waitForSelector(selector: string, options?: { timeoutMs?: number }): Promise<void>;
  click(selector: string, options?: { timeoutMs?: number }): Promise<void>;
  screenshot(path: string): Promise<void>;
  url(): Promise<string>;
  /** Whether the window's side has ended the session. */
  lost(): Promise<boolean>;
  driverLog(): string;
  close(): Promise<void>;
}

export interface LaunchOptions {
  shell?: string;
  backend?: string | null;
  env?: Record<string, string>;
  args?: string[];
  timeoutMs?: number;
  /** A home folder to start in and keep after close, for a second start on the same machine. */
  home?: string | null;
}

export interface LaunchedShell {
  process: ChildProcess;
  home: string;
  dataDir: string;
  page: PageDriver;
  stderr(): Promise<string>;
  hostLog(): Promise<string>;
  waitForHostLog(text: string, options?: { timeoutMs?: number }): Promise<void>;
  /** Waits until the window's page is one the shell keeps; launchShell does so itself. */
  waitForLastingPage(options?: { timeoutMs?: number }): Promise<void>;
  /** A new session on the window, after the old one was lost with the page's process. */
  reattach(): Promise<void>;
  backendPid(): Promise<number>;
  close(): Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
}

export function launchShell(options?: LaunchOptions): Promise<LaunchedShell>;
export function pageLasts(hostLog: string): boolean;
