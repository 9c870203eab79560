import { useSettingsStore } from "@/stores/settings";
import { ComplianceSection } from "./privacy/ComplianceSection";
import { CrashReportSection } from "./privacy/CrashReportSection";
import { DataSecuritySection } from "./privacy/DataSecuritySection";
import { MoveMachineSection } from "./privacy/MoveMachineSection";
import { ProcessingLogSection } from "./privacy/ProcessingLogSection";
import { SectionList } from "./SectionList";

export function PrivacyGroup() {
  // Left out entirely when unavailable, so that no separator stands before nothing.
  const crashReportingAvailable = useSettingsStore((s) => s.crashReportingAvailable);
  return (
    <SectionList>
      <DataSecuritySection />
      <MoveMachineSection />
      <ComplianceSection />
      <ProcessingLogSection />
      {crashReportingAvailable && <CrashReportSection />}
    </SectionList>
  );
}
