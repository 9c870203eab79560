import { ComputeProfileSection } from "./detection/ComputeProfileSection";
import { DefaultPiiTypesSection } from "./detection/DefaultPiiTypesSection";
import { DefaultSensitivitySection } from "./detection/DefaultSensitivitySection";
import { DetectionDepthSection } from "./detection/DetectionDepthSection";
import { DetectionLanguageSection } from "./detection/DetectionLanguageSection";
import { ProfilesSection } from "./profiles/ProfilesSection";
import { RulesSection } from "./rules/RulesSection";
import { SectionList } from "./SectionList";

export function DetectionGroup() {
  return (
    <SectionList>
      <ProfilesSection />
      <DetectionLanguageSection />
      <DetectionDepthSection />
      <DefaultSensitivitySection />
      <DefaultPiiTypesSection />
      <RulesSection />
      <ComputeProfileSection />
    </SectionList>
  );
}
