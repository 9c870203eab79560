// The detection setup (settings, rules, profiles) is read and written one request at a time, in
// the order the page made them. Requests sent side by side may reach the backend in either
// order (each can take its own connection), so a quick second change could be stored before the
// first, or a list read sent after a change could describe the state before it. Waiting for each
// answer before the next request leaves is the only order the page can be sure of.

/**
 * How long the next request waits at most for the answer before it. A request on its way that
 * long has long reached the backend, so the order holds; and one answer lost for good does not
 * hold every later read and change of the setup with it.
 */
export const SETUP_ORDER_PATIENCE_MS = 15_000;

let tail: Promise<unknown> = Promise.resolve();

function answeredOrPatienceOver(answer: Promise<unknown>): Promise<unknown> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, SETUP_ORDER_PATIENCE_MS);
    void answer.then(
      () => (clearTimeout(timer), resolve(undefined)),
      () => (clearTimeout(timer), resolve(undefined)),
    );
  });
}

/**
 * Sends the request once every request queued before it has been answered or has failed. The
 * request must be a single backend call: one that queued another request and waited for it
 * would wait for itself.
 */
export function inSetupOrder<T>(request: () => Promise<T>): Promise<T> {
  const before = tail;
  const answer = before.then(request);
  // The patience runs from the moment the request leaves: counted from the moment it was queued,
  // every request queued behind one lost answer would leave together once that answer's patience
  // was over.
  tail = before.then(() => answeredOrPatienceOver(answer));
  return answer;
}
