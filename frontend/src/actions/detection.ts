// Clearing the review takes the user's saved defaults.
import { useDetectionStore } from "@/stores/detection";
import { useSettingsStore } from "@/stores/settings";

/** Every detection field back to its first value; threshold and types come from the settings. */
export function clearDetections(): void {
  const { defaultThreshold, defaultPiiTypes } = useSettingsStore.getState();
  useDetectionStore.getState()._reset({ threshold: defaultThreshold, piiTypes: defaultPiiTypes });
}
