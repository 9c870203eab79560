// The Settings tab: a navigation column of groups and the selected group's sections beside it.
import { Info, ShieldCheck, SlidersHorizontal, type LucideIcon } from "lucide-react";
import { startTransition, useCallback, useEffect, useState, type ComponentType } from "react";
import { useTranslation } from "react-i18next";
import { loadSettings } from "@/actions/settings";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/cn";
import { useSettingsStore } from "@/stores/settings";
import { useUIStore } from "@/stores/ui";
import { DetectionGroup } from "./DetectionGroup";
import { GeneralGroup } from "./GeneralGroup";
import { PrivacyGroup } from "./PrivacyGroup";

export type SettingsGroupId = "general" | "detection" | "privacy";

interface SettingsGroup {
  id: SettingsGroupId;
  labelKey: string;
  icon: LucideIcon;
  Content: ComponentType;
}

const GROUPS: readonly SettingsGroup[] = [
  { id: "general", labelKey: "settings.groupGeneral", icon: Info, Content: GeneralGroup },
  { id: "detection", labelKey: "settings.groupDetection", icon: SlidersHorizontal, Content: DetectionGroup },
  { id: "privacy", labelKey: "settings.groupPrivacy", icon: ShieldCheck, Content: PrivacyGroup },
];

function isGroupId(id: string | null): id is SettingsGroupId {
  return GROUPS.some((group) => group.id === id);
}

/**
 * The group another part of the interface asked for is taken once and the request cleared. A
 * group is drawn as an interruptible update: the Detection group (every section, its selects and
 * tooltips, the rule list) takes longer to build than a frame, and drawn at once it would hold the
 * page for all of that time.
 */
function useSelectedGroup(): [SettingsGroupId, (id: SettingsGroupId) => void] {
  const [selected, setSelected] = useState<SettingsGroupId>(() => {
    const requested = useUIStore.getState().settingsGroup;
    return isGroupId(requested) ? requested : "general";
  });
  const requested = useUIStore((s) => s.settingsGroup);
  useEffect(() => {
    if (requested === null) return;
    if (isGroupId(requested)) startTransition(() => setSelected(requested));
    useUIStore.getState().setSettingsGroup(null);
  }, [requested]);
  const select = useCallback((id: SettingsGroupId) => startTransition(() => setSelected(id)), []);
  return [selected, select];
}

export default function SettingsTab() {
  const { t } = useTranslation();
  const isLoaded = useSettingsStore((s) => s.isLoaded);
  const [selected, setSelected] = useSelectedGroup();

  if (!isLoaded) {
    return (
      <div className="flex h-full items-center justify-center p-8 text-sm text-muted-foreground">{t("common.loading")}</div>
    );
  }
  const { Content } = GROUPS.find((group) => group.id === selected)!;
  return (
    <div className="flex h-full min-h-0">
      <nav aria-label={t("settings.title")} className="w-52 shrink-0 border-r p-4">
        <h2 className="mb-3 px-2 text-lg font-semibold">{t("settings.title")}</h2>
        <ul className="[&>*+*]:mt-1">
          {GROUPS.map(({ id, labelKey, icon: Icon }) => (
            <li key={id}>
              <button
                type="button"
                aria-current={id === selected ? "page" : undefined}
                onClick={() => setSelected(id)}
                className={cn(
                  "flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm transition-colors",
                  "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
                  id === selected ? "bg-accent font-medium text-accent-foreground" : "text-muted-foreground hover:bg-accent/50",
                )}
              >
                <Icon className="h-4 w-4" aria-hidden />
                {t(labelKey)}
              </button>
            </li>
          ))}
        </ul>
      </nav>
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div className="p-6" data-centred-column>
          <SettingsReadFailure />
          <Content />
        </div>
      </div>
    </div>
  );
}

/** Said above every group while the settings shown are the defaults because they could not be read. */
function SettingsReadFailure() {
  const { t } = useTranslation();
  const failed = useSettingsStore((s) => s.loadFailed);
  const [reading, setReading] = useState(false);
  if (!failed) return null;
  const retry = async () => {
    setReading(true);
    try {
      await loadSettings();
    } finally {
      setReading(false);
    }
  };
  return (
    <div role="alert" className="mb-4 flex items-center gap-3 text-sm text-destructive">
      {t("settings.readFailed")}
      <Button variant="outline" size="sm" disabled={reading} onClick={() => void retry()}>
        {t("startup.retry")}
      </Button>
    </div>
  );
}
