import { updateSetting } from "@/actions/settings";
import { useUIStore } from "@/stores/ui";

/**
 * Ends the guide for good. When the setting cannot be saved the guide still goes away for now,
 * and the next paste shows it again.
 */
export async function completeRoundTripGuide(): Promise<void> {
  await updateSetting("roundtrip_guide_completed", "true");
  useUIStore.getState().hideRoundTripGuide();
}
