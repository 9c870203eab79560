import { Layers, MoreHorizontal } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import { Spinner } from "@/components/ui/spinner";
import { SimpleTooltip } from "@/components/ui/tooltip";
import { inSetupOrder } from "@/actions/setupOrder";
import { api } from "@/lib/api/client";
import { confirmDialog } from "@/lib/shell";
import { typesCleared, useSettingsStore } from "@/stores/settings";
import { SettingsSection } from "../SettingsSection";
import { useProfileAnchorStore } from "./profileAnchor";
import { applySelectValue, profileErrorText, savedSetup } from "./profileActions";
import { ProfileChoice } from "./ProfileChoice";
import { ProfileNameDialog, type ProfileNameMode } from "./ProfileNameDialog";
import { useProfileLists } from "./useProfileLists";
import { useProfileMatch } from "./useProfileMatch";

export function ProfilesSection() {
  const { t } = useTranslation();
  const { profiles, rules, reload } = useProfileLists(true);
  const match = useProfileMatch(profiles, rules);
  // The menu acts on the profile the select names, never on another one anchored behind it.
  const named = match.namedProfile;
  const [busy, setBusy] = useState(false);
  const [naming, setNaming] = useState<ProfileNameMode | null>(null);

  const whileBusy = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  const choose = (value: string) =>
    whileBusy(async () => {
      if (await applySelectValue(value, profiles, rules)) await reload();
    });

  const updateNamed = () =>
    whileBusy(async () => {
      if (!named) return;
      try {
        const setup = await savedSetup(named.name, rules);
        await inSetupOrder(() => api.profiles.update(named.id, setup));
        toast.success(t("settings.profiles.updated", { name: named.name }));
        await reload();
      } catch (error) {
        toast.error(profileErrorText(error, "update"));
      }
    });

  const deleteNamed = async () => {
    if (!named) return;
    if (!(await confirmDialog(t("settings.profiles.deleteConfirm", { name: named.name })))) return;
    try {
      await inSetupOrder(() => api.profiles.remove(named.id));
      const anchor = useProfileAnchorStore.getState();
      if (anchor.anchoredId === named.id) anchor.setAnchoredId(null);
      await reload();
    } catch (error) {
      toast.error(profileErrorText(error, "delete"));
    }
  };

  // A setup with no default type ticked is not offered for saving: the profile would hold a list
  // the screen does not show.
  const saveAsNew = () => {
    if (typesCleared(useSettingsStore.getState())) toast.error(t("settings.profiles.noTypesToSave"));
    else setNaming("create");
  };

  const saveName = async (name: string): Promise<boolean> => {
    try {
      if (naming === "create") {
        const setup = await savedSetup(name, rules);
        const created = await inSetupOrder(() => api.profiles.create(setup));
        useProfileAnchorStore.getState().setAnchoredId(created.id);
        toast.success(t("settings.profiles.saved", { name }));
      } else if (named) {
        await inSetupOrder(() => api.profiles.update(named.id, { name }));
        toast.success(t("settings.profiles.renamed"));
      }
    } catch (error) {
      toast.error(profileErrorText(error, naming === "create" ? "save" : "rename"));
      return false;
    }
    await reload();
    return true;
  };

  return (
    <SettingsSection icon={Layers} title={t("settings.profiles.title")} hint={t("settings.profiles.hint")}>
      <div className="flex items-center gap-2">
        <div className="min-w-0 flex-1">
          <ProfileChoice
            profiles={profiles}
            match={match}
            disabled={busy}
            onChoose={(value) => void choose(value)}
            label={t("settings.profiles.title")}
          />
        </div>
        <Button variant="outline" size="sm" disabled={busy} onClick={saveAsNew}>
          {t("settings.profiles.saveAsNew")}
        </Button>
        <DropdownMenu>
          <SimpleTooltip content={t("settings.profiles.actions")}>
            <DropdownMenuTrigger asChild>
              <Button variant="ghost" size="icon" disabled={busy} aria-label={t("settings.profiles.actions")}>
                {busy ? <Spinner label={t("common.processing")} /> : <MoreHorizontal className="h-4 w-4" aria-hidden />}
              </Button>
            </DropdownMenuTrigger>
          </SimpleTooltip>
          <DropdownMenuContent align="end">
            {/* Without a profile in force there is nothing to name, and 'Update ""' would read as a fault. */}
            {named && (
              <DropdownMenuItem disabled={!match.drifted} onSelect={() => void updateNamed()}>
                {t("settings.profiles.updateCurrent", { name: named.name })}
              </DropdownMenuItem>
            )}
            <DropdownMenuItem disabled={!named} onSelect={() => setNaming("rename")}>
              {t("settings.profiles.rename")}
            </DropdownMenuItem>
            <DropdownMenuSeparator />
            <DropdownMenuItem
              disabled={!named}
              className="text-destructive focus:text-destructive"
              onSelect={() => void deleteNamed()}
            >
              {t("common.delete")}
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      </div>
      <p className="text-xs text-muted-foreground">{t("settings.profiles.masterHint")}</p>
      <ProfileNameDialog
        mode={naming}
        initialName={naming === "rename" ? (named?.name ?? "") : ""}
        onSubmit={saveName}
        onClose={() => setNaming(null)}
      />
    </SettingsSection>
  );
}
