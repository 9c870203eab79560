import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

type Variant = "default" | "secondary" | "outline" | "destructive";

const VARIANTS: Record<Variant, string> = {
  default: "border-transparent bg-primary text-primary-foreground",
  secondary: "border-transparent bg-secondary text-secondary-foreground",
  outline: "text-foreground",
  destructive: "border-transparent bg-destructive text-destructive-foreground",
};

export interface BadgeProps extends ComponentProps<"span"> {
  variant?: Variant;
}

export function Badge({ variant = "default", className, ...props }: BadgeProps) {
  return (
    <span
      className={cn("inline-flex items-center rounded-md border px-1.5 py-0.5 text-xs font-medium", VARIANTS[variant], className)}
      {...props}
    />
  );
}
