import { cn } from "@/lib/cn";

export interface ProgressProps {
  /** Whole percent from 0 to 100; absent while the amount is not known yet. */
  value?: number;
  /** What progresses, announced by assistive technology (a translated text). */
  label: string;
  className?: string;
}

/** A bar filled to the percentage, or a shimmering bar while the amount is not known. */
export function Progress({ value, label, className }: ProgressProps) {
  const known = value !== undefined;
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={known ? value : undefined}
      className={cn("h-2 w-full overflow-hidden rounded-full bg-muted", className)}
    >
      {known ? (
        <div className="h-full rounded-full bg-primary transition-[width]" style={{ width: `${Math.min(100, Math.max(0, value))}%` }} />
      ) : (
        <div className="shimmer-bar h-full" />
      )}
    </div>
  );
}
