import * as SliderPrimitive from "@radix-ui/react-slider";
import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";
import { FOCUS_RING } from "./styles";

export interface SliderProps extends ComponentProps<typeof SliderPrimitive.Root> {
  /** The accessible name of the thumb, which is what assistive technology announces. */
  thumbLabel?: string;
}

export function Slider({ className, thumbLabel, value, defaultValue, ...props }: SliderProps) {
  const thumbs = (value ?? defaultValue ?? [0]).length;
  return (
    <SliderPrimitive.Root
      value={value}
      defaultValue={defaultValue}
      className={cn("relative flex w-full touch-none select-none items-center data-[disabled]:opacity-50", className)}
      {...props}
    >
      <SliderPrimitive.Track className="relative h-1.5 w-full grow overflow-hidden rounded-full bg-secondary">
        <SliderPrimitive.Range className="absolute h-full bg-primary" />
      </SliderPrimitive.Track>
      {Array.from({ length: thumbs }, (_, index) => (
        <SliderPrimitive.Thumb
          key={index}
          aria-label={thumbLabel}
          className={cn(
            "block h-4 w-4 rounded-full border-2 border-primary bg-background shadow transition-colors disabled:pointer-events-none",
            FOCUS_RING,
          )}
        />
      ))}
    </SliderPrimitive.Root>
  );
}
