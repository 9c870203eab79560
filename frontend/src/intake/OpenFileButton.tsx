import { Upload } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { useFileIntake, type FileReceiver } from "./useFileIntake";

interface OpenFileButtonProps {
  onFile?: FileReceiver;
  label?: string;
}

export function OpenFileButton({ onFile, label }: OpenFileButtonProps) {
  const { t } = useTranslation();
  const { openFilePicker } = useFileIntake(onFile);
  return (
    <Button variant="outline" onClick={() => void openFilePicker()}>
      <Upload className="h-4 w-4" aria-hidden />
      {label ?? t("upload.uploadButton")}
    </Button>
  );
}
