// The page's wait for the backend: whichever signal comes first decides, and the wait never
// runs longer than its limit.
import { backendOrigin } from "@/lib/api/connection";
import { invokeShell, isInShell, listenShell } from "@/lib/shell";

export const WAIT_LIMIT_MS = 180_000;
export const HEALTH_POLL_INTERVAL_MS = 2_000;

/**
 * "failed": the shell said the start failed (the program could not be started, or it ended before
 * it answered); "timedOut": nothing said so, but the page's own limit ran out. Only the second is
 * a backend that did not answer in time.
 */
export type BackendVerdict = "ready" | "failed" | "timedOut";

export async function waitForBackend(limitMs = WAIT_LIMIT_MS): Promise<BackendVerdict> {
  if (!isInShell()) return "ready";
  try {
    if (await invokeShell<boolean>("is_backend_ready")) return "ready";
  } catch {
    return "failed";
  }
  return raceForReadiness(limitMs);
}

function raceForReadiness(limitMs: number): Promise<BackendVerdict> {
  return new Promise((resolve) => {
    let settled = false;
    const settle = (verdict: BackendVerdict) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      clearInterval(poll);
      resolve(verdict);
    };
    const timer = setTimeout(() => settle("timedOut"), limitMs);
    // The subscriptions stay after the race; later events find it settled and do nothing.
    const subscribed = Promise.allSettled([
      listenShell("backend-ready", () => settle("ready")),
      listenShell("backend-failed", () => settle("failed")),
    ]);
    // A verdict reached between the first question and the subscriptions came as an event no one
    // heard, so the question is asked again once they are in place. The shell refuses it only
    // when the start has failed for good (the first answer proved the bridge works), so a refusal
    // ends the wait as the missed backend-failed would have.
    void subscribed.then(() =>
      invokeShell<boolean>("is_backend_ready").then(
        (ready) => ready && settle("ready"),
        () => settle("failed"),
      ),
    );
    const poll = setInterval(() => {
      // The health check carries no token: it only asks whether anything answers.
      fetch(`${backendOrigin()}/api/health`).then(
        (response) => response.ok && settle("ready"),
        () => undefined,
      );
    }, HEALTH_POLL_INTERVAL_MS);
  });
}
