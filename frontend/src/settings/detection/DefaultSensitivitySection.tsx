import { SlidersVertical } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Slider } from "@/components/ui/slider";
import { sensitivityLabelKey } from "@/lib/sensitivity";
import { shownSettings, useSettingsStore } from "@/stores/settings";
import { saveSetting, thresholdText } from "../saveSetting";
import { SettingsSection } from "../SettingsSection";

/**
 * The slider follows the pointer at once but saves only when a drag ends (or per key press), so a
 * drag is one write and one toast. From then on the saved value is pending in the store, which
 * shows it until the answer arrives.
 */
function useThresholdDraft(): [number, (value: number) => void, (value: number) => void] {
  const shown = useSettingsStore((s) => shownSettings(s).defaultThreshold);
  const [draft, setDraft] = useState<number | null>(null);
  const commit = (value: number) => {
    setDraft(null);
    void saveSetting("default_threshold", thresholdText(value));
  };
  return [draft ?? shown, setDraft, commit];
}

export function DefaultSensitivitySection() {
  const { t } = useTranslation();
  const [threshold, setDraft, commit] = useThresholdDraft();
  return (
    <SettingsSection
      icon={SlidersVertical}
      title={t("settings.defaultSensitivity")}
      hint={t("settings.defaultSensitivityHint")}
    >
      <div className="flex items-center gap-4">
        <Slider
          className="max-w-xs"
          min={0}
          max={1}
          step={0.05}
          value={[threshold]}
          thumbLabel={t("settings.defaultSensitivity")}
          onValueChange={([value]) => setDraft(value ?? threshold)}
          onValueCommit={([value]) => commit(value ?? threshold)}
        />
        <span className="whitespace-nowrap text-sm tabular-nums">
          {`${t(sensitivityLabelKey(threshold))} (${Math.round(threshold * 100)}%)`}
        </span>
      </div>
    </SettingsSection>
  );
}
