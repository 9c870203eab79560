import { Monitor, Moon, Sun, type LucideIcon } from "lucide-react";
import { useRef } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { useThemeStore, type Theme } from "@/stores/theme";

const CHOICES: { theme: Theme; labelKey: string; icon: LucideIcon }[] = [
  { theme: "system", labelKey: "settings.themeSystem", icon: Monitor },
  { theme: "light", labelKey: "settings.themeLight", icon: Sun },
  { theme: "dark", labelKey: "settings.themeDark", icon: Moon },
];

export function ThemeToggle() {
  const { t } = useTranslation();
  const theme = useThemeStore((s) => s.theme);
  const resolvedTheme = useThemeStore((s) => s.resolvedTheme);
  const setTheme = useThemeStore((s) => s.setTheme);
  const Icon = theme === "system" ? Monitor : resolvedTheme === "dark" ? Moon : Sun;
  const label = t("settings.themeToggleLabel");
  // A menu opened with the pointer gives no focus back to its trigger on closing: the engine would
  // paint that programmatic focus as a keyboard ring after a mouse click.
  const openedByPointer = useRef(false);

  return (
    <DropdownMenu>
      <Tooltip>
        <TooltipTrigger asChild>
          <DropdownMenuTrigger asChild>
            <Button
              variant="ghost"
              size="icon"
              aria-label={label}
              className="outline-none"
              onPointerDown={() => {
                openedByPointer.current = true;
              }}
              onKeyDown={() => {
                openedByPointer.current = false;
              }}
            >
              <Icon className="h-4 w-4" />
            </Button>
          </DropdownMenuTrigger>
        </TooltipTrigger>
        <TooltipContent>{label}</TooltipContent>
      </Tooltip>
      <DropdownMenuContent
        align="end"
        onCloseAutoFocus={(event) => {
          if (openedByPointer.current) event.preventDefault();
        }}
      >
        <DropdownMenuRadioGroup value={theme} onValueChange={(value) => setTheme(value as Theme)}>
          {CHOICES.map(({ theme: choice, labelKey, icon: ChoiceIcon }) => (
            <DropdownMenuRadioItem key={choice} value={choice}>
              <ChoiceIcon className="h-4 w-4" />
              {t(labelKey)}
            </DropdownMenuRadioItem>
          ))}
        </DropdownMenuRadioGroup>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
