// Class groups that every primitive shares, so rings and floating surfaces look the same everywhere.

/** Focus ring for keyboard focus only: a mouse click leaves no ring behind. */
export const FOCUS_RING =
  "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-background";

/** Surface of menus, popovers and select lists, with the enter and exit animations. */
export const FLOATING_SURFACE =
  "z-50 rounded-md border bg-popover text-popover-foreground shadow-md outline-none " +
  "data-[state=open]:animate-in data-[state=open]:fade-in-0 data-[state=open]:zoom-in-95 " +
  "data-[state=closed]:animate-out data-[state=closed]:fade-out-0 data-[state=closed]:zoom-out-95 " +
  "data-[side=bottom]:slide-in-from-top-2 data-[side=top]:slide-in-from-bottom-2 " +
  "data-[side=left]:slide-in-from-right-2 data-[side=right]:slide-in-from-left-2";

/** Distance kept between a floating surface and the window edge. */
export const WINDOW_MARGIN = 8;

/** One row of a menu or a select list. */
export const MENU_ITEM =
  "relative flex cursor-default select-none items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none " +
  "data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground " +
  "data-[disabled]:pointer-events-none data-[disabled]:opacity-50";
