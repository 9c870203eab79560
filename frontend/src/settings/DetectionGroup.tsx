import { ComputeProfileSection } from "./detection/ComputeProfileSection";
import { DefaultPiiTypesSection } from "./detection/DefaultPiiTypesSection";
import { DetectionDepthSection } from "./detection/DetectionDepthSection";
import { DetectionLanguageSection } from "./detection/DetectionLanguageSection";
import { SectionList } from "./SectionList";

export function DetectionGroup() {
  return (
    <SectionList>
      <DetectionLanguageSection />
      <DetectionDepthSection />
      <DefaultPiiTypesSection />
      <ComputeProfileSection />
    </SectionList>
  );
}
