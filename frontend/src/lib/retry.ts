// A read that a screen depends on is asked again before the screen calls it failed: one lost
// answer, or a backend busy for a moment, should not leave the person with a failure to retry.

/** The pauses before each new try of a failed read. */
export const READ_PAUSES_MS = [250, 1000];

export interface RetryOptions {
  /** The pauses before each new try; the read is tried once more than there are pauses. */
  pauses?: readonly number[];
  /** Whether the read is still wanted after a pause; one no longer wanted is not repeated. */
  wanted?: () => boolean;
  /** Ends a pause at once, and the tries with it. */
  signal?: AbortSignal;
}

/** False when the signal ended the pause. */
function paused(ms: number, signal?: AbortSignal): Promise<boolean> {
  if (signal?.aborted) return Promise.resolve(false);
  return new Promise((resolve) => {
    const stop = () => {
      clearTimeout(timer);
      resolve(false);
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener("abort", stop);
      resolve(true);
    }, ms);
    signal?.addEventListener("abort", stop, { once: true });
  });
}

/**
 * Runs `read`, and after a failure again after each pause in turn; the last failure reaches the
 * caller. A read whose pause the signal ended, or that is no longer wanted after its pause, is not
 * repeated: its failure reaches the caller at once.
 */
export async function readWithRetries<T>(read: () => Promise<T>, { pauses = READ_PAUSES_MS, wanted = () => true, signal }: RetryOptions = {}): Promise<T> {
  for (let tried = 0; ; tried++) {
    try {
      return await read();
    } catch (error) {
      if (tried >= pauses.length || !(await paused(pauses[tried], signal)) || !wanted()) throw error;
    }
  }
}
