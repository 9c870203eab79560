// Placeholder until the mapping panel lands.
import type { AnonymizationStats, MappingEntry } from "@/lib/api/types";

export interface MappingPanelProps {
  mapping: MappingEntry[];
  stats: AnonymizationStats | null;
}

export function MappingPanel(_props: MappingPanelProps) {
  return null;
}
