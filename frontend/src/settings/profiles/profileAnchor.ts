// The saved profile the person last applied or saved in this page, shared by both profile controls.
// Not kept across a reload.
import { create } from "zustand";

interface ProfileAnchorState {
  anchoredId: string | null;
  setAnchoredId: (id: string | null) => void;
}

export const useProfileAnchorStore = create<ProfileAnchorState>()((set) => ({
  anchoredId: null,
  setAnchoredId: (anchoredId) => set({ anchoredId }),
}));
