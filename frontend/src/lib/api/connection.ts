// Where the backend listens and how to authenticate to it. Set once at boot by the shell access
// layer, before the first request; every request reads it afresh.
import { isInShell } from "@/lib/bridge";

const FALLBACK_PORT = 8000;

let backendPort: number | undefined;
let apiToken: string | undefined;

export function setBackendPort(port: number | undefined): void {
  backendPort = port;
}

export function setApiToken(token: string | undefined): void {
  apiToken = token;
}

/** Outside the shell the empty text, so every request goes to the page's own origin. */
export function backendOrigin(): string {
  return isInShell() ? `http://localhost:${backendPort ?? FALLBACK_PORT}` : "";
}

export function apiBase(): string {
  return `${backendOrigin()}/api`;
}

export function authHeaders(): Record<string, string> {
  return apiToken === undefined ? {} : { "X-Quelda-Token": apiToken };
}
