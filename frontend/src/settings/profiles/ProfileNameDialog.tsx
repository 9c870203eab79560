import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogFooter } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { Spinner } from "@/components/ui/spinner";

export type ProfileNameMode = "create" | "rename";

const NAME_MAX_LENGTH = 80;

interface ProfileNameDialogProps {
  mode: ProfileNameMode | null;
  initialName: string;
  /** Saves under the trimmed name; true closes the dialog, false keeps it open. */
  onSubmit: (name: string) => Promise<boolean>;
  onClose: () => void;
}

export function ProfileNameDialog({ mode, initialName, onSubmit, onClose }: ProfileNameDialogProps) {
  const { t } = useTranslation();
  return (
    <Dialog open={mode !== null} onOpenChange={(open) => !open && onClose()}>
      {mode !== null && (
        <DialogContent
          title={t(mode === "create" ? "settings.profiles.saveTitle" : "settings.profiles.renameTitle")}
          description={t(mode === "create" ? "settings.profiles.saveDescription" : "settings.profiles.renameDescription")}
        >
          <NameForm initialName={initialName} onSubmit={onSubmit} onClose={onClose} />
        </DialogContent>
      )}
    </Dialog>
  );
}

// Mounted afresh on every opening, so the field starts from the given name each time.
function NameForm({ initialName, onSubmit, onClose }: Omit<ProfileNameDialogProps, "mode">) {
  const { t } = useTranslation();
  const [name, setName] = useState(initialName);
  const [saving, setSaving] = useState(false);
  const trimmed = name.trim();

  const submit = async () => {
    if (trimmed === "" || saving) return;
    setSaving(true);
    const done = await onSubmit(trimmed);
    setSaving(false);
    if (done) onClose();
  };

  return (
    <form
      className="[&>*+*]:mt-4"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <div className="[&>*+*]:mt-1.5">
        <Label htmlFor="profile-name">{t("settings.profiles.name")}</Label>
        <Input
          id="profile-name"
          autoFocus
          value={name}
          maxLength={NAME_MAX_LENGTH}
          placeholder={t("settings.profiles.namePlaceholder")}
          onChange={(event) => setName(event.target.value)}
        />
      </div>
      <DialogFooter>
        <Button type="button" variant="outline" onClick={onClose}>
          {t("common.cancel")}
        </Button>
        <Button type="submit" disabled={saving || trimmed === ""}>
          {saving && <Spinner label={t("common.processing")} />}
          {t("common.save")}
        </Button>
      </DialogFooter>
    </form>
  );
}
