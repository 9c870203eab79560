import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import * as Tooltip from "@radix-ui/react-tooltip";
import { Check, Monitor, Moon, Sun, type LucideIcon } from "lucide-react";
import { useRef } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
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
    <DropdownMenu.Root>
      <Tooltip.Root>
        <Tooltip.Trigger asChild>
          <DropdownMenu.Trigger asChild>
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
          </DropdownMenu.Trigger>
        </Tooltip.Trigger>
        <Tooltip.Portal>
          <Tooltip.Content
            sideOffset={4}
            collisionPadding={8}
            className="z-50 rounded-md bg-popover px-2 py-1 text-xs text-popover-foreground shadow-md border animate-in fade-in-0 zoom-in-95"
          >
            {label}
          </Tooltip.Content>
        </Tooltip.Portal>
      </Tooltip.Root>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={4}
          onCloseAutoFocus={(event) => {
            if (openedByPointer.current) event.preventDefault();
          }}
          className="z-50 min-w-36 rounded-md border bg-popover p-1 text-popover-foreground shadow-md animate-in fade-in-0 zoom-in-95 data-[state=closed]:animate-out data-[state=closed]:fade-out-0"
        >
          <DropdownMenu.RadioGroup value={theme} onValueChange={(value) => setTheme(value as Theme)}>
            {CHOICES.map(({ theme: choice, labelKey, icon: ChoiceIcon }) => (
              <DropdownMenu.RadioItem
                key={choice}
                value={choice}
                className="relative flex cursor-default select-none items-center gap-2 rounded-sm py-1.5 pl-2 pr-8 text-sm outline-none data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground"
              >
                <ChoiceIcon className="h-4 w-4" />
                {t(labelKey)}
                <DropdownMenu.ItemIndicator className="absolute right-2">
                  <Check className="h-4 w-4" />
                </DropdownMenu.ItemIndicator>
              </DropdownMenu.RadioItem>
            ))}
          </DropdownMenu.RadioGroup>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
