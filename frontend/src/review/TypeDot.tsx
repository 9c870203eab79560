import { cn } from "@/lib/cn";
import { CUSTOM_LABEL_DOT_CLASSES, getPiiColors } from "@/lib/pii";

/** The small round swatch of a type (or the neutral one of a custom label) in menus and lists. */
export function TypeDot({ type, customLabel, className }: { type: string; customLabel?: boolean; className?: string }) {
  const colors = getPiiColors(type);
  return (
    <span
      aria-hidden
      className={cn("h-2.5 w-2.5 shrink-0 rounded-full", customLabel ? CUSTOM_LABEL_DOT_CLASSES : cn("border", colors.bg, colors.border), className)}
    />
  );
}
