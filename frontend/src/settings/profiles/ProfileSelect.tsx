import { useState } from "react";
import { useTranslation } from "react-i18next";
import { SimpleTooltip } from "@/components/ui/tooltip";
import { applySelectValue } from "./profileActions";
import { ProfileChoice } from "./ProfileChoice";
import { useProfileLists } from "./useProfileLists";
import { useProfileMatch } from "./useProfileMatch";

/** The review toolbar's compact profile select; its lists follow the rules-changed event. */
export function ProfileSelect() {
  const { t } = useTranslation();
  const { profiles, rules } = useProfileLists(false);
  const match = useProfileMatch(profiles, rules);
  const [busy, setBusy] = useState(false);

  const choose = async (value: string) => {
    setBusy(true);
    try {
      await applySelectValue(value, profiles, rules);
    } finally {
      setBusy(false);
    }
  };

  return (
    <SimpleTooltip content={t("toolbar.profileSelect")}>
      <div>
        <ProfileChoice
          profiles={profiles}
          match={match}
          disabled={busy}
          onChoose={(value) => void choose(value)}
          label={t("toolbar.profileSelect")}
          triggerClassName="h-8 min-w-[140px] text-xs"
        />
      </div>
    </SimpleTooltip>
  );
}
