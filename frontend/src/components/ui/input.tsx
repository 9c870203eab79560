import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";
import { FOCUS_RING } from "./styles";

export const FIELD =
  "w-full rounded-md border border-input bg-background px-3 text-sm placeholder:text-muted-foreground " +
  "disabled:cursor-not-allowed disabled:opacity-50 aria-[invalid=true]:border-destructive";

export function Input({ className, type = "text", ...props }: ComponentProps<"input">) {
  return <input type={type} className={cn(FIELD, "h-9 py-1", FOCUS_RING, className)} {...props} />;
}
