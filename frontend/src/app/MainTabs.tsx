import * as Tabs from "@radix-ui/react-tabs";
import { Loader2 } from "lucide-react";
import { lazy, Suspense, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { FOCUS_RING } from "@/components/ui/styles";
import { cn } from "@/lib/cn";
import { useUIStore, type MainTab } from "@/stores/ui";
import { AnonymizeTab } from "@/workspace/AnonymizeTab";

// Fetched on first use only.
const DeAnonymizeTab = lazy(() => import("@/deanonymize/DeAnonymizeTab"));
const SettingsTab = lazy(() => import("@/settings/SettingsTab"));

const TAB_LABEL_KEYS: Record<MainTab, string> = {
  anonymize: "tabs.anonymize",
  deanonymize: "tabs.deanonymize",
  settings: "tabs.settings",
};

export function MainTabs() {
  const { t } = useTranslation();
  const activeTab = useUIStore((s) => s.activeTab);
  const setActiveTab = useUIStore((s) => s.setActiveTab);
  // The user copied an anonymised text out and has not yet gone on to restore the answer.
  const showBridgeDot = useUIStore((s) => s.hasCopiedForLLM && !s.roundTripBridgeSeen);

  return (
    <Tabs.Root
      value={activeTab}
      onValueChange={(value) => setActiveTab(value as MainTab)}
      className="flex min-h-0 flex-1 flex-col"
    >
      <div className="border-b px-4">
        <Tabs.List className="flex h-10 items-end gap-1">
          {(Object.keys(TAB_LABEL_KEYS) as MainTab[]).map((tab) => (
            <Tabs.Trigger
              key={tab}
              value={tab}
              onMouseDown={(event) => {
                // The primitive focuses the tab from script on a mouse press, which the engine then
                // paints as keyboard focus; the tab is chosen here and the focus stays where it was.
                if (event.button === 0 && !event.ctrlKey) {
                  event.preventDefault();
                  setActiveTab(tab);
                }
              }}
              className={cn(
                "relative h-10 rounded-t-md border-b-2 border-transparent px-3 text-sm font-medium text-muted-foreground outline-none transition-colors hover:text-foreground data-[state=active]:border-primary data-[state=active]:text-foreground",
                FOCUS_RING,
              )}
            >
              {t(TAB_LABEL_KEYS[tab])}
              {tab === "deanonymize" && showBridgeDot && (
                <span
                  aria-hidden
                  data-testid="bridge-dot"
                  className="absolute right-0.5 top-1.5 h-2 w-2 rounded-full bg-primary"
                />
              )}
            </Tabs.Trigger>
          ))}
        </Tabs.List>
      </div>
      <TabBody value="anonymize">
        <AnonymizeTab />
      </TabBody>
      <TabBody value="deanonymize">
        <Suspense fallback={<TabLoading />}>
          <DeAnonymizeTab />
        </Suspense>
      </TabBody>
      <TabBody value="settings">
        <Suspense fallback={<TabLoading />}>
          <SettingsTab />
        </Suspense>
      </TabBody>
    </Tabs.Root>
  );
}

// Only the active tab is mounted: leaving a tab discards its local view state.
function TabBody({ value, children }: { value: MainTab; children: ReactNode }) {
  return (
    <Tabs.Content value={value} className="min-h-0 flex-1 overflow-hidden outline-none">
      {children}
    </Tabs.Content>
  );
}

function TabLoading() {
  return (
    <div className="flex h-full items-center justify-center p-8">
      <Loader2 className="h-5 w-5 animate-spin text-muted-foreground" aria-hidden />
    </div>
  );
}
