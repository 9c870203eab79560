// Slot of the model download screen, shown while models are missing. The screen is not built
// yet: it hands straight over to the main view, as its "Skip for now" would.
import { useEffect } from "react";

export default function ModelDownloadProgress({ onComplete }: { onComplete: () => void }) {
  useEffect(onComplete, [onComplete]);
  return null;
}
