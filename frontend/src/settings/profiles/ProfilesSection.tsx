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
import { api } from "@/lib/api/client";
import { confirmDialog } from "@/lib/shell";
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
  const anchored = match.anchoredProfile;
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

  const updateAnchored = () =>
    whileBusy(async () => {
      if (!anchored) return;
      try {
        await api.profiles.update(anchored.id, await savedSetup(anchored.name, rules));
        toast.success(t("settings.profiles.updated", { name: anchored.name }));
        await reload();
      } catch (error) {
        toast.error(profileErrorText(error));
      }
    });

  const deleteAnchored = async () => {
    if (!anchored) return;
    if (!(await confirmDialog(t("settings.profiles.deleteConfirm", { name: anchored.name })))) return;
    try {
      await api.profiles.remove(anchored.id);
      useProfileAnchorStore.getState().setAnchoredId(null);
      await reload();
    } catch (error) {
      toast.error(profileErrorText(error));
    }
  };

  const saveName = async (name: string): Promise<boolean> => {
    try {
      if (naming === "create") {
        const created = await api.profiles.create(await savedSetup(name, rules));
        useProfileAnchorStore.getState().setAnchoredId(created.id);
        toast.success(t("settings.profiles.saved", { name }));
      } else if (anchored) {
        await api.profiles.update(anchored.id, { name });
        toast.success(t("settings.profiles.renamed"));
      }
    } catch (error) {
      toast.error(profileErrorText(error));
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
        <Button variant="outline" size="sm" disabled={busy} onClick={() => setNaming("create")}>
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
            {anchored && (
              <DropdownMenuItem disabled={!match.drifted} onSelect={() => void updateAnchored()}>
                {t("settings.profiles.updateCurrent", { name: anchored.name })}
              </DropdownMenuItem>
            )}
            <DropdownMenuItem disabled={!anchored} onSelect={() => setNaming("rename")}>
              {t("settings.profiles.rename")}
            </DropdownMenuItem>
            <DropdownMenuSeparator />
            <DropdownMenuItem
              disabled={!anchored}
              className="text-destructive focus:text-destructive"
              onSelect={() => void deleteAnchored()}
            >
              {t("common.delete")}
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      </div>
      <p className="text-xs text-muted-foreground">{t("settings.profiles.masterHint")}</p>
      <ProfileNameDialog
        mode={naming}
        initialName={naming === "rename" ? (anchored?.name ?? "") : ""}
        onSubmit={saveName}
        onClose={() => setNaming(null)}
      />
    </SettingsSection>
  );
}
