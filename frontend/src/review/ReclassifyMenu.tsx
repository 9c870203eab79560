import { Check } from "lucide-react";
import { Fragment, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import { cn } from "@/lib/cn";
import { CUSTOM_LABEL_DOT_CLASSES, RECLASSIFY_GROUPS } from "@/lib/pii";
import { TypeDot } from "./TypeDot";

export interface ReclassifyMenuProps {
  currentType: string;
  currentLabel?: string;
  customLabels?: readonly string[];
  onSelect: (type: string) => void;
  onSelectLabel?: (label: string) => void;
  trigger: ReactNode;
}

export function ReclassifyMenu({ currentType, currentLabel, customLabels = [], onSelect, onSelectLabel, trigger }: ReclassifyMenuProps) {
  const { t } = useTranslation();
  const isCurrentLabel = (label: string) => currentType === "OTHER" && currentLabel === label;
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>{trigger}</DropdownMenuTrigger>
      <DropdownMenuContent align="start" className="max-h-[min(28rem,var(--radix-dropdown-menu-content-available-height))] w-52 overflow-y-auto">
        {RECLASSIFY_GROUPS.map((group, index) => (
          <Fragment key={group.headingKey}>
            {index > 0 && <DropdownMenuSeparator />}
            <DropdownMenuLabel>{t(group.headingKey)}</DropdownMenuLabel>
            {group.types.map((type) => (
              // The current type is offered too: choosing it still sends the request.
              <DropdownMenuItem key={type} onSelect={() => onSelect(type)}>
                <TypeDot type={type} />
                <span className="flex-1">{t(`piiTypes.${type}`)}</span>
                {currentType === type && <Check className="h-3.5 w-3.5" aria-hidden />}
              </DropdownMenuItem>
            ))}
          </Fragment>
        ))}
        {customLabels.length > 0 && onSelectLabel && (
          <>
            <DropdownMenuSeparator />
            <DropdownMenuLabel>{t("review.customTypes")}</DropdownMenuLabel>
            {customLabels.map((label) => (
              <DropdownMenuItem key={label} onSelect={() => onSelectLabel(label)}>
                <span className={cn("h-2.5 w-2.5 shrink-0 rounded-full", CUSTOM_LABEL_DOT_CLASSES)} aria-hidden />
                <span className="flex-1 font-mono text-xs">{label}</span>
                {isCurrentLabel(label) && <Check className="h-3.5 w-3.5" aria-hidden />}
              </DropdownMenuItem>
            ))}
          </>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
