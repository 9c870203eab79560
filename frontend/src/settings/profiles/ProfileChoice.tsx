import { useTranslation } from "react-i18next";
import {
  Select,
  SelectContent,
  SelectGroup,
  SelectItem,
  SelectLabel,
  SelectSeparator,
  SelectTrigger,
  SelectValue,
} from "@/components/ui/select";
import type { DetectionProfile } from "@/lib/api/types";
import { CUSTOM_SETUP_VALUE, DRIFTED_SETUP_VALUE, PRESET_VALUE_PREFIX, PRESETS, presetNameKey } from "./presets";
import type { ShownProfileMatch } from "./useProfileMatch";

interface ProfileChoiceProps {
  profiles: readonly DetectionProfile[];
  match: ShownProfileMatch;
  disabled: boolean;
  onChoose: (value: string) => void;
  label: string;
  triggerClassName?: string;
}

/** The select both profile controls show: "Custom", the presets, then the saved profiles. */
export function ProfileChoice({ profiles, match, disabled, onChoose, label, triggerClassName }: ProfileChoiceProps) {
  const { t } = useTranslation();
  return (
    <Select value={match.drifted ? DRIFTED_SETUP_VALUE : match.value} onValueChange={onChoose} disabled={disabled}>
      <SelectTrigger aria-label={label} className={triggerClassName}>
        <SelectValue>{match.shownText}</SelectValue>
      </SelectTrigger>
      <SelectContent>
        <SelectItem value={CUSTOM_SETUP_VALUE} disabled>
          {t("settings.profiles.customSetup")}
        </SelectItem>
        <SelectSeparator />
        <SelectGroup>
          <SelectLabel>{t("settings.profiles.presetsTitle")}</SelectLabel>
          {PRESETS.map((preset) => (
            <SelectItem key={preset.id} value={PRESET_VALUE_PREFIX + preset.id}>
              {t(presetNameKey(preset.id))}
            </SelectItem>
          ))}
        </SelectGroup>
        {profiles.length > 0 && (
          <>
            <SelectSeparator />
            <SelectGroup>
              <SelectLabel>{t("settings.profiles.yourProfilesTitle")}</SelectLabel>
              {profiles.map((profile) => (
                <SelectItem key={profile.id} value={profile.id}>
                  {profile.name}
                </SelectItem>
              ))}
            </SelectGroup>
          </>
        )}
      </SelectContent>
    </Select>
  );
}
