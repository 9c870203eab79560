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
    const subscribed = Promise.allSettled([
      listenShell("backend-ready", () => settle(true)),
      listenShell("backend-failed", () => settle(false)),
    ]);
    // A verdict reached between the first question and the subscriptions came as an event no one
    // heard, so the question is asked again once they are in place. The shell refuses it only
    // when the start has failed for good (the first answer proved the bridge works), so a refusal
    // ends the wait as the missed backend-failed would have.
    void subscribed.then(() =>
      invokeShell<boolean>("is_backend_ready").then(
        (ready) => ready && settle(true),
        () => settle(false),
      ),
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
