import { flip, limitShift, offset, shift, useFloating, type Placement, type VirtualElement } from "@floating-ui/react-dom";
import * as DialogPrimitive from "@radix-ui/react-dialog";
import { useState, type ComponentProps } from "react";
import { cn } from "@/lib/cn";
import { FLOATING_SURFACE, WINDOW_MARGIN } from "./styles";

/** Marks the positioned frame of an open anchored card (tests and presses outside find it by it). */
export const ANCHORED_CARD_ATTRIBUTE = "data-anchored-card";

// Built once: a new list on every render would be compared member by member.
const MIDDLEWARE = [
  offset(4),
  flip({ padding: WINDOW_MARGIN }),
  shift({ padding: WINDOW_MARGIN, limiter: limitShift() }),
];

/** Until its first position is known the card waits above the view, where it can already take the focus. */
const OFF_VIEW = "translate(0, -200%)";

/**
 * The card follows its anchor through any scroll (the text's own scroller among them, caught on
 * the way down) and window resize, and re-measures when its own content changes size. Nothing
 * else is watched: no walk through the anchor's ancestors, no observers on the anchor, no extra
 * measuring pass after the first frame.
 */
function follow(_reference: unknown, floating: HTMLElement, update: () => void): () => void {
  const listening = { capture: true, passive: true } as const;
  document.addEventListener("scroll", update, listening);
  window.addEventListener("resize", update);
  // Its first report only repeats the size just measured for the first position.
  let reported = false;
  const resized = new ResizeObserver(() => {
    if (reported) update();
    reported = true;
  });
  resized.observe(floating);
  update();
  return () => {
    document.removeEventListener("scroll", update, listening);
    window.removeEventListener("resize", update);
    resized.disconnect();
  };
}

/** Names the card for assistive technology: the card's first line, as it is shown. */
export const AnchoredCardTitle = DialogPrimitive.Title;

export interface AnchoredCardProps extends ComponentProps<typeof DialogPrimitive.Content> {
  /** The element the card stands beside, as it is when the card opens. */
  anchor: HTMLElement | null;
  onOpenChange: (open: boolean) => void;
  placement?: Placement;
}

/**
 * An open, non-modal card beside an element of the page: a Radix dialog (focus moves in, Escape
 * and a press outside close it, the focus goes back on close) placed by floating-ui against the
 * anchor's box. The anchor is measured as a box only, so opening a card costs one layout, however
 * large the page around the anchor is. Mounted only while open.
 */
export function AnchoredCard({ anchor, onOpenChange, placement = "top", className, children, ...props }: AnchoredCardProps) {
  return (
    <DialogPrimitive.Root open modal={false} onOpenChange={onOpenChange}>
      <DialogPrimitive.Portal>
        <Placed anchor={anchor} placement={placement} className={className} {...props}>
          {children}
        </Placed>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}

function Placed({ anchor, placement, className, children, ...props }: Omit<AnchoredCardProps, "onOpenChange">) {
  const [reference] = useState<VirtualElement>(() => ({
    getBoundingClientRect: () => anchor?.getBoundingClientRect() ?? new DOMRect(),
  }));
  const { refs, floatingStyles, placement: placed, isPositioned } = useFloating({
    strategy: "fixed",
    placement,
    elements: { reference },
    middleware: MIDDLEWARE,
    whileElementsMounted: follow,
  });
  return (
    <div
      ref={refs.setFloating}
      {...{ [ANCHORED_CARD_ATTRIBUTE]: "" }}
      data-placed={isPositioned ? "" : undefined}
      className="z-50"
      style={isPositioned ? floatingStyles : { ...floatingStyles, transform: OFF_VIEW }}
    >
      <DialogPrimitive.Content
        // The card's text describes itself; an explicit undefined tells Radix no description is missing.
        aria-describedby={undefined}
        data-side={placed.split("-")[0]}
        className={cn(FLOATING_SURFACE, "w-72 p-4", className)}
        {...props}
      >
        {children}
      </DialogPrimitive.Content>
    </div>
  );
}
