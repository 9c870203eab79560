import { cancelDetection, startDetection } from "./run";

const stream = { startDetection, cancelDetection } as const;

/** The run's two entry points; both are module functions, so they never change between renders. */
export function useDetectionStream(): typeof stream {
  return stream;
}
