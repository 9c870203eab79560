// The page's wait for the backend: whichever signal comes first decides, and the wait never
// runs longer than its limit.
import { backendOrigin } from "@/lib/api/connection";
import { invokeShell, isInShell, listenShell } from "@/lib/shell";

export const WAIT_LIMIT_MS = 180_000;
export const HEALTH_POLL_INTERVAL_MS = 2_000;

export async function waitForBackend(limitMs = WAIT_LIMIT_MS): Promise<boolean> {
  if (!isInShell()) return true;
  try {
    if (await invokeShell<boolean>("is_backend_ready")) return true;
  } catch {
    return false;
  }
  return raceForReadiness(limitMs);
}

function raceForReadiness(limitMs: number): Promise<boolean> {
  return new Promise((resolve) => {
    let settled = false;
    const settle = (ready: boolean) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      clearInterval(poll);
      resolve(ready);
    };
    const timer = setTimeout(() => settle(false), limitMs);
    // The subscriptions stay after the race; later events find it settled and do nothing.
    listenShell("backend-ready", () => settle(true)).catch(() => undefined);
    listenShell("backend-failed", () => settle(false)).catch(() => undefined);
    // Readiness signalled between the first question and the subscriptions is not missed.
    invokeShell<boolean>("is_backend_ready").then(
      (ready) => ready && settle(true),
      () => undefined,
    );
    const poll = setInterval(() => {
      // The health check carries no token: it only asks whether anything answers.
      fetch(`${backendOrigin()}/api/health`).then(
        (response) => response.ok && settle(true),
        () => undefined,
      );
    }, HEALTH_POLL_INTERVAL_MS);
  });
}
