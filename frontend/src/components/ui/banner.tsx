import { AlertTriangle, CheckCircle2, Info, XCircle, type LucideIcon } from "lucide-react";
import type { ComponentProps, ReactNode } from "react";
import { cn } from "@/lib/cn";

export type BannerVariant = "info" | "success" | "warning" | "error";

const LOOKS: Record<BannerVariant, { icon: LucideIcon; className: string }> = {
  info: {
    icon: Info,
    className: "border-sky-200 bg-sky-50 text-sky-900 dark:border-sky-900 dark:bg-sky-950/50 dark:text-sky-100",
  },
  success: {
    icon: CheckCircle2,
    className:
      "border-emerald-200 bg-emerald-50 text-emerald-900 dark:border-emerald-900 dark:bg-emerald-950/50 dark:text-emerald-100",
  },
  warning: {
    icon: AlertTriangle,
    className: "border-amber-200 bg-amber-50 text-amber-900 dark:border-amber-900 dark:bg-amber-950/50 dark:text-amber-100",
  },
  error: {
    icon: XCircle,
    className: "border-destructive/40 bg-destructive/10 text-destructive dark:text-red-200",
  },
};

export interface BannerProps extends Omit<ComponentProps<"div">, "title"> {
  variant?: BannerVariant;
  title?: ReactNode;
  /** Buttons at the end of the banner (retry, dismiss). */
  actions?: ReactNode;
}

export function Banner({ variant = "info", title, actions, className, children, ...props }: BannerProps) {
  const { icon: Icon, className: look } = LOOKS[variant];
  return (
    <div
      // An error interrupts; information and warnings are read when the person gets to them.
      role={variant === "error" ? "alert" : "status"}
      className={cn("flex items-start gap-3 rounded-md border px-3 py-2 text-sm", look, className)}
      {...props}
    >
      <Icon className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
      <div className="min-w-0 flex-1">
        {title !== undefined && <p className="font-medium">{title}</p>}
        {children}
      </div>
      {actions !== undefined && <div className="flex shrink-0 items-center gap-2">{actions}</div>}
    </div>
  );
}
