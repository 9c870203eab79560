// Clearing the review takes the user's saved defaults.
import { useDetectionStore } from "@/stores/detection";
import { useSettingsStore } from "@/stores/settings";

/** Every detection field back to its first value; threshold and types come from the settings. */
export function clearDetections(): void {
  const { defaultThreshold, defaultPiiTypes } = useSettingsStore.getState();
  useDetectionStore.getState()._reset({ threshold: defaultThreshold, piiTypes: defaultPiiTypes });
}

// The bulk decisions in flight. A new run waits for them, so the backend takes the decision and
// the run in the order the person gave them; their answers then find another list and are dropped.
const bulkRequests = new Set<Promise<unknown>>();

/** Notes a bulk request until it has been answered (or has failed). */
export function trackBulkRequest<T>(request: Promise<T>): Promise<T> {
  bulkRequests.add(request);
  const done = () => bulkRequests.delete(request);
  request.then(done, done);
  return request;
}

/** Resolves once every bulk request in flight has been answered, or after `boundMs` at the latest. */
export function bulkRequestsSettled(boundMs: number): Promise<void> {
  if (bulkRequests.size === 0) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, boundMs);
    void Promise.allSettled([...bulkRequests]).then(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}
