// A read that a screen depends on is asked again before the screen calls it failed: one lost
// answer, or a backend busy for a moment, should not leave the person with a failure to retry.

/** The pauses before each new try of a failed read. */
export const READ_PAUSES_MS = [250, 1000];

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Runs `read`, and after a failure again after each pause in turn; the last failure reaches the
 * caller. A read that `wanted` no longer wants after a pause is not repeated (its failure reaches
 * the caller at once).
 */
export async function readWithRetries<T>(read: () => Promise<T>, wanted: () => boolean = () => true): Promise<T> {
  for (let tried = 0; ; tried++) {
    try {
      return await read();
    } catch (error) {
      if (tried >= READ_PAUSES_MS.length) throw error;
      await pause(READ_PAUSES_MS[tried]);
      if (!wanted()) throw error;
    }
  }
}
