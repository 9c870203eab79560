import { Check, ChevronDown, X } from "lucide-react";
import { useId, useState, type ReactNode, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { AnchoredCard, AnchoredCardTitle } from "@/components/ui/anchored-card";
import type { Detection } from "@/lib/api/types";
import { cn } from "@/lib/cn";
import { CONFIDENCE_BANDS, confidenceBand, formatSources, getPiiColors } from "@/lib/pii";
import { isProvisionalDetection } from "@/stores/detection";
import { highlightLabel } from "./highlightClasses";
import { ReclassifyMenu } from "./ReclassifyMenu";
import { TypeDot } from "./TypeDot";

export interface DetectionPopoverProps {
  detection: Detection;
  isOpen: boolean;
  onOpenChange: (open: boolean) => void;
  onConfirm: () => void;
  onReject: () => void;
  onReclassify: (type: string, label?: string) => void;
  customLabels: readonly string[];
  /** The highlight the popover stands over. */
  anchor: RefObject<HTMLElement | null>;
  children: ReactNode;
}

/**
 * The two decisions on a mark, in the card's order: each offered until it holds, then shown as
 * held (and not offered again).
 */
const DECISIONS = [
  {
    status: "confirmed",
    key: "review.confirm",
    heldKey: "review.confirmed",
    Icon: Check,
    iconClass: "text-green-600",
    heldIconClass: "text-white",
    heldVariant: "default",
    heldClass: "bg-green-600 text-white hover:bg-green-600",
  },
  {
    status: "rejected",
    key: "review.reject",
    heldKey: "review.rejected",
    Icon: X,
    iconClass: "text-red-600",
    heldIconClass: "text-destructive-foreground",
    heldVariant: "outline",
    heldClass: "border-transparent bg-destructive text-destructive-foreground",
  },
] as const;

/**
 * Only an open popover mounts its card, anchored to the highlight; a closed one is just the
 * highlight, so a page of marks costs no popover machinery.
 */
export function DetectionPopover({ isOpen, children, ...props }: DetectionPopoverProps) {
  return (
    <>
      {children}
      {isOpen && <OpenPopover {...props} />}
    </>
  );
}

function OpenPopover({ detection, onOpenChange, onConfirm, onReject, onReclassify, customLabels, anchor }: Omit<DetectionPopoverProps, "isOpen" | "children">) {
  const { t } = useTranslation();
  const colors = getPiiColors(detection.pii_type);
  const label = highlightLabel(detection);
  const percent = Math.round(detection.confidence * 100);
  // A streamed detection has no id the backend knows until the run's stored list replaces it.
  const waiting = isProvisionalDetection(detection);
  const hintId = useId();
  const describedBy = waiting ? hintId : undefined;
  const act = (action: () => void) => () => {
    action();
    onOpenChange(false);
  };
  const decide = { confirmed: onConfirm, rejected: onReject };
  const sources = formatSources(detection.source, t);
  // The paragraph's anchor moves on to the next mark clicked; the card stays by, and gives the
  // focus back to, the mark it opened on.
  const [returnTo] = useState(() => anchor.current);
  return (
    <AnchoredCard
      anchor={returnTo}
      onOpenChange={onOpenChange}
      placement="top-start"
      className="w-72 p-3"
      onCloseAutoFocus={(event) => {
        event.preventDefault();
        // The return comes a task after the close; by then a busy page may have opened the next
        // popover, whose focus must stay (taking it would read as a press outside and close it).
        const active = document.activeElement;
        if (active === null || active === document.body) returnTo?.focus({ preventScroll: true });
      }}
    >
      <div className="mb-3 flex items-start gap-2">
        <div className="min-w-0 flex-1 [&>*+*]:mt-1">
          <AnchoredCardTitle asChild>
            <p className="truncate font-mono text-sm font-medium">{detection.text}</p>
          </AnchoredCardTitle>
          <Badge className={cn("border-transparent", colors.bg, colors.text)}>{label ?? t(`piiTypes.${detection.pii_type}`)}</Badge>
          <p className="text-xs text-muted-foreground">
            {percent}% · {t(CONFIDENCE_BANDS[confidenceBand(detection.confidence)].labelKey)}
          </p>
          {sources && <p className="text-xs text-muted-foreground">{sources}</p>}
        </div>
        <Button variant="ghost" size="icon" className="h-6 w-6" aria-label={t("common.close")} onClick={() => onOpenChange(false)}>
          <X className="h-3.5 w-3.5" aria-hidden />
        </Button>
      </div>
      <div className="grid grid-cols-2 gap-2">
        {DECISIONS.map((decision) => {
          const holds = detection.status === decision.status;
          return (
            <Button
              key={decision.status}
              size="sm"
              variant={holds ? decision.heldVariant : "outline"}
              disabled={holds || waiting}
              aria-describedby={describedBy}
              className={cn(holds && decision.heldClass)}
              onClick={act(decide[decision.status])}
            >
              <decision.Icon className={cn("h-3.5 w-3.5", holds ? decision.heldIconClass : decision.iconClass)} aria-hidden />
              {t(holds ? decision.heldKey : decision.key)}
            </Button>
          );
        })}
      </div>
      {waiting && (
        <p id={hintId} className="mt-2 text-xs text-muted-foreground">
          {t("review.provisionalHint")}
        </p>
      )}
      <div className="my-2 h-px bg-border" role="separator" />
      <ReclassifyMenu
        currentType={detection.pii_type}
        currentLabel={label}
        customLabels={customLabels}
        onSelect={(type) => act(() => onReclassify(type))()}
        onSelectLabel={(chosen) => act(() => onReclassify("OTHER", chosen))()}
        trigger={
          <Button size="sm" variant="outline" className="w-full justify-start" disabled={waiting} aria-describedby={describedBy}>
            <TypeDot type={detection.pii_type} />
            <span className="flex-1 text-left">{t("review.reclassify")}</span>
            <ChevronDown className="h-3.5 w-3.5" aria-hidden />
          </Button>
        }
      />
    </AnchoredCard>
  );
}
