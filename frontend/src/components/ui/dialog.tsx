import * as DialogPrimitive from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import type { ComponentProps, ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "@/lib/cn";
import { FOCUS_RING } from "./styles";

export const Dialog = DialogPrimitive.Root;
export const DialogTrigger = DialogPrimitive.Trigger;
export const DialogClose = DialogPrimitive.Close;

export interface DialogContentProps extends Omit<ComponentProps<typeof DialogPrimitive.Content>, "title"> {
  /** Every dialog is announced by its title; it is required so none is left nameless. */
  title: ReactNode;
  description?: ReactNode;
  /** Dialogs that must be answered (a confirmation in progress) can leave out the close button. */
  hideClose?: boolean;
}

export function DialogContent({ title, description, hideClose, className, children, ...props }: DialogContentProps) {
  const { t } = useTranslation();
  return (
    <DialogPrimitive.Portal>
      <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-black/50 data-[state=open]:animate-in data-[state=open]:fade-in-0 data-[state=closed]:animate-out data-[state=closed]:fade-out-0" />
      <DialogPrimitive.Content
        // Without a description Radix would warn about a missing one; an explicit undefined silences it.
        {...(description === undefined ? { "aria-describedby": undefined } : {})}
        // Placed and sized beside the toasts' lane (index.css); a wider dialog sets --dialog-max.
        data-keeps-toast-lane
        className={cn(
          "fixed top-1/2 z-50 flex max-h-[calc(100vh-2rem)] -translate-y-1/2 flex-col gap-4 overflow-y-auto",
          "rounded-lg border bg-background p-6 text-foreground shadow-lg outline-none",
          "data-[state=open]:animate-in data-[state=open]:fade-in-0 data-[state=open]:zoom-in-95",
          "data-[state=closed]:animate-out data-[state=closed]:fade-out-0 data-[state=closed]:zoom-out-95",
          className,
        )}
        {...props}
      >
        <div className="flex flex-col gap-1.5 pr-6">
          <DialogPrimitive.Title className="text-lg font-semibold leading-none tracking-tight">{title}</DialogPrimitive.Title>
          {description !== undefined && (
            // A question names a file or project, and a name may be one long word: it wraps where it must.
            <DialogPrimitive.Description className="text-sm text-muted-foreground [overflow-wrap:anywhere]">{description}</DialogPrimitive.Description>
          )}
        </div>
        {children}
        {!hideClose && (
          <DialogPrimitive.Close
            aria-label={t("common.close")}
            className={cn(
              "absolute right-4 top-4 rounded-sm opacity-70 transition-opacity hover:opacity-100",
              FOCUS_RING,
            )}
          >
            <X className="h-4 w-4" aria-hidden />
          </DialogPrimitive.Close>
        )}
      </DialogPrimitive.Content>
    </DialogPrimitive.Portal>
  );
}

export function DialogFooter({ className, ...props }: ComponentProps<"div">) {
  return <div className={cn("flex flex-col-reverse gap-2 sm:flex-row sm:justify-end", className)} {...props} />;
}
