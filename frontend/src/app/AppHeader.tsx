import { Shield } from "lucide-react";
import { ProjectSwitcher } from "@/projects/ProjectSwitcher";
import { ThemeToggle } from "./ThemeToggle";
import { useAppVersion } from "./useAppVersion";

export function AppHeader() {
  const version = useAppVersion();
  return (
    <header className="flex h-14 shrink-0 items-center gap-3 border-b px-4">
      <Shield className="h-6 w-6 text-primary" aria-hidden />
      <h1 className="text-lg font-semibold">Quelda</h1>
      {version && (
        <span className="rounded-md bg-muted px-1.5 py-0.5 text-xs text-muted-foreground">v{version}</span>
      )}
      <ProjectSwitcher />
      <div className="flex-1" />
      <ThemeToggle />
    </header>
  );
}
