import { AboutSection } from "./general/AboutSection";
import { AppearanceSection } from "./general/AppearanceSection";
import { LanguageSection } from "./general/LanguageSection";
import { SectionList } from "./SectionList";

export function GeneralGroup() {
  return (
    <SectionList>
      <LanguageSection />
      <AppearanceSection />
      <AboutSection />
    </SectionList>
  );
}
