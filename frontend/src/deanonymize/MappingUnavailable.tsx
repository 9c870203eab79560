// What the De-Anonymize tab shows when the project has no mapping to restore from.
import { FileQuestion, ShieldCheck } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { useProjectStore } from "@/stores/project";
import { useUIStore } from "@/stores/ui";
import i18n from "@/i18n";

function Centred({ icon, heading, children }: { icon: ReactNode; heading: string; children: ReactNode }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-4 p-8 text-center">
      {icon}
      <h2 className="text-xl font-semibold">{heading}</h2>
      {children}
    </div>
  );
}

export function NoMappingView() {
  const { t } = useTranslation();
  const setActiveTab = useUIStore((s) => s.setActiveTab);
  return (
    <Centred icon={<FileQuestion className="h-16 w-16 text-muted-foreground" aria-hidden />} heading={t("deanonymize.noMapping")}>
      <p className="max-w-md text-sm text-muted-foreground">{t("deanonymize.noMappingHint")}</p>
      <Button onClick={() => setActiveTab("anonymize")}>{t("deanonymize.goToAnonymize")}</Button>
    </Centred>
  );
}

export function DestroyedMappingView() {
  const { t } = useTranslation();
  const destroyedAt = useProjectStore((s) => s.currentProject?.mapping_destroyed_at);
  // The person's own date format, not the interface language's.
  const date = destroyedAt ? new Date(destroyedAt).toLocaleDateString(i18n.language) : "";
  return (
    <Centred icon={<ShieldCheck className="h-16 w-16 text-green-600 dark:text-green-400" aria-hidden />} heading={t("deanonymize.mappingDestroyed")}>
      <p className="max-w-md text-sm text-muted-foreground">{t("deanonymize.mappingDestroyedHint", { date })}</p>
    </Centred>
  );
}
