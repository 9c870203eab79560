// View state of the interface: the active tab and the round trip from copying an anonymised
// text out to restoring the model's answer.
import { create } from "zustand";

export type MainTab = "anonymize" | "deanonymize" | "settings";

interface UIState {
  activeTab: MainTab;
  settingsGroup: string | null;
  hasCopiedForLLM: boolean;
  roundTripBridgeSeen: boolean;
  roundTripGuideVisible: boolean;
  roundTripPrefillUsed: boolean;
  roundTripRestored: boolean;
  deanonymizePrefillText: string | null;
  setActiveTab: (tab: MainTab) => void;
  setSettingsGroup: (group: string | null) => void;
  markCopiedForLLM: () => void;
  resetRoundTrip: () => void;
  showRoundTripGuide: () => void;
  hideRoundTripGuide: () => void;
  markRoundTripRestored: () => void;
  prefillDeanonymize: (text: string) => void;
  clearDeanonymizePrefill: () => void;
}

export const useUIStore = create<UIState>()((set, get) => ({
  activeTab: "anonymize",
  settingsGroup: null,
  hasCopiedForLLM: false,
  roundTripBridgeSeen: false,
  roundTripGuideVisible: false,
  roundTripPrefillUsed: false,
  roundTripRestored: false,
  deanonymizePrefillText: null,

  setActiveTab: (tab) =>
    set({
      activeTab: tab,
      // Opening De-Anonymize after a copy completes the bridge; nothing here clears it again.
      roundTripBridgeSeen: get().roundTripBridgeSeen || (tab === "deanonymize" && get().hasCopiedForLLM),
    }),
  setSettingsGroup: (group) => set({ settingsGroup: group }),
  markCopiedForLLM: () => set({ hasCopiedForLLM: true }),
  resetRoundTrip: () => set({ hasCopiedForLLM: false, roundTripBridgeSeen: false }),
  showRoundTripGuide: () =>
    set({
      roundTripGuideVisible: true,
      roundTripPrefillUsed: false,
      roundTripRestored: false,
      deanonymizePrefillText: null,
    }),
  hideRoundTripGuide: () => set({ roundTripGuideVisible: false }),
  markRoundTripRestored: () => set({ roundTripRestored: true }),
  prefillDeanonymize: (text) =>
    set({ deanonymizePrefillText: text, roundTripPrefillUsed: true, roundTripBridgeSeen: true }),
  clearDeanonymizePrefill: () => set({ deanonymizePrefillText: null }),
}));
