// Hook points of the front-end crash capture: the boot installs it before anything else runs,
// and the error boundary hands it every rendering failure. Reports are not built yet; until
// they are, a failure is only written to the console.

export function installCrashCapture(): void {}

export function captureError(error: unknown): void {
  console.error(error);
}
