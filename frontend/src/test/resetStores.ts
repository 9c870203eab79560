// Puts every store back to its first state, so that tests of one store start alike.
import { useAnonymizationStore } from "@/stores/anonymization";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import { useProjectStore } from "@/stores/project";
import { useSettingsStore } from "@/stores/settings";
import { useThemeStore } from "@/stores/theme";
import { useUIStore } from "@/stores/ui";

const stores = [
  useAnonymizationStore,
  useDetectionStore,
  useDocumentStore,
  useProjectStore,
  useSettingsStore,
  useThemeStore,
  useUIStore,
] as const;

const initialStates = stores.map((store) => store.getState());

export function resetStores(): void {
  stores.forEach((store, index) => (store as { setState: (s: unknown, replace: true) => void }).setState(initialStates[index], true));
}
