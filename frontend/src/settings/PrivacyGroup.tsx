import { SectionList } from "./SectionList";

export function PrivacyGroup() {
  return <SectionList>{[]}</SectionList>;
}
