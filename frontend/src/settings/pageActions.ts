// Settings entries that hand over to a screen shown at start: they leave a mark and reload the page.
import { isInShell } from "@/lib/shell";
import { updateSetting } from "@/actions/settings";

const TOUR_DONE_KEY = "quelda_tour_done";
const REDOWNLOAD_MODELS_KEY = "quelda_redownload_models";

function reloadPage(): void {
  window.location.reload();
}

/** Inside the shell the tour's mark is the backend setting; in a browser it lives in the page. */
export async function showOnboardingTourAgain(): Promise<void> {
  if (isInShell()) {
    await updateSetting("onboarding_completed", false);
  } else {
    try {
      localStorage.removeItem(TOUR_DONE_KEY);
    } catch {
      // Without storage the tour's mark cannot have been kept either.
    }
  }
  reloadPage();
}

export function downloadModelsAgain(): void {
  try {
    localStorage.setItem(REDOWNLOAD_MODELS_KEY, "true");
  } catch {
    // The reload then shows the main view again; nothing is lost.
  }
  reloadPage();
}
