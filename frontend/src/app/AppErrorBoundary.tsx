import { AlertTriangle, RefreshCw } from "lucide-react";
import { Component, type ErrorInfo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { SupportActions } from "@/boot/SupportActions";
import { Button } from "@/components/ui/button";
import { captureError } from "@/crash/capture";

interface State {
  failed: boolean;
}

/** Once anything below fails to render, the error screen stays until the page is reloaded. */
export class AppErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: Error, _info: ErrorInfo): void {
    captureError(error);
  }

  render() {
    return this.state.failed ? <ErrorScreen /> : this.props.children;
  }
}

function ErrorScreen() {
  const { t } = useTranslation();
  return (
    <div className="flex min-h-screen flex-col items-center justify-center gap-4 bg-background p-8 text-center">
      <AlertTriangle className="h-10 w-10 text-red-500" aria-hidden />
      <h1 className="text-xl font-semibold">{t("errorBoundary.title")}</h1>
      <p className="max-w-md text-sm text-muted-foreground">{t("errorBoundary.hint")}</p>
      <Button variant="outline" onClick={() => window.location.reload()}>
        <RefreshCw className="h-4 w-4" />
        {t("errorBoundary.reload")}
      </Button>
      <SupportActions />
    </div>
  );
}
