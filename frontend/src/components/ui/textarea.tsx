import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";
import { FIELD } from "./input";
import { FOCUS_RING } from "./styles";

export function Textarea({ className, ...props }: ComponentProps<"textarea">) {
  return <textarea className={cn(FIELD, "min-h-20 py-2", FOCUS_RING, className)} {...props} />;
}
