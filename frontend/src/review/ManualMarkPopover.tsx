import { Plus } from "lucide-react";
import { useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { ANCHORED_CARD_ATTRIBUTE } from "@/components/ui/anchored-card";
import { WINDOW_MARGIN } from "@/components/ui/styles";
import { Button } from "@/components/ui/button";
import { Select, SelectContent, SelectItem, SelectSeparator, SelectTrigger, SelectValue } from "@/components/ui/select";
import { ALL_PII_TYPES } from "@/lib/pii";
import type { PendingSelection } from "@/stores/detection";
import { TypeDot } from "./TypeDot";

export interface ManualMarkPopoverProps {
  selection: PendingSelection | null;
  customLabels: readonly string[];
  /** Why marking waits (the span touches highlights not stored yet); the button is disabled meanwhile. */
  waitingHint?: string;
  onMark: (start: number, end: number, text: string, type: string, label?: string) => void;
  onDismiss: () => void;
}

const OUTSIDE_WATCH_DELAY_MS = 100;
// Select lists, menus and cards render outside the card; a press inside them is not a press outside.
const FLOATING = `[data-radix-popper-content-wrapper], [${ANCHORED_CARD_ATTRIBUTE}], [role=listbox]`;

/** Select values: a type code, or a custom label behind a prefix no type code can carry. */
const LABEL_PREFIX = "label:";

export function ManualMarkPopover({ selection, customLabels, waitingHint, onMark, onDismiss }: ManualMarkPopoverProps) {
  const hintId = useId();
  const { t } = useTranslation();
  // Mounted with the review layout: the choice starts at PERSON there and is kept for later selections.
  const [choice, setChoice] = useState("PERSON");
  const card = useRef<HTMLDivElement>(null);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;

  useEffect(() => {
    if (!selection) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !document.querySelector(FLOATING)) dismiss.current();
    };
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Element | null;
      if (!target || card.current?.contains(target) || target.closest(FLOATING)) return;
      dismiss.current();
    };
    window.addEventListener("keydown", onKeyDown);
    const timer = setTimeout(() => window.addEventListener("pointerdown", onPointerDown, true), OUTSIDE_WATCH_DELAY_MS);
    return () => {
      clearTimeout(timer);
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("pointerdown", onPointerDown, true);
    };
  }, [selection]);

  // Centred above the selection's end, and moved as far as it takes to stand wholly in the window.
  useLayoutEffect(() => {
    const element = card.current;
    if (!selection || !element) return;
    const clamp = (value: number, room: number) => Math.max(WINDOW_MARGIN, Math.min(value, room - WINDOW_MARGIN));
    element.style.left = `${clamp(selection.anchorX - window.scrollX - element.offsetWidth / 2, window.innerWidth - element.offsetWidth)}px`;
    element.style.top = `${clamp(selection.anchorY - window.scrollY - element.offsetHeight, window.innerHeight - element.offsetHeight)}px`;
  }, [selection]);

  if (!selection) return null;
  const mark = () => {
    if (choice.startsWith(LABEL_PREFIX)) onMark(selection.start, selection.end, selection.text, "OTHER", choice.slice(LABEL_PREFIX.length));
    else onMark(selection.start, selection.end, selection.text, choice);
  };
  return (
    <div
      ref={card}
      role="dialog"
      aria-label={t("review.addManual")}
      className="fixed z-40 rounded-md border bg-popover p-2 text-popover-foreground shadow-lg"
    >
      <div className="flex items-center gap-2">
        <Plus className="h-4 w-4 shrink-0 text-muted-foreground" aria-hidden />
        <span className="max-w-[120px] truncate font-mono text-xs">“{selection.text}”</span>
        <Select value={choice} onValueChange={setChoice}>
          {/* The trigger fills its box (a class of its own would not win over its full width, which
              then claimed the whole row and squeezed the quote and the button beside it). */}
          <div className="w-40 shrink-0">
            <SelectTrigger className="h-8 text-xs">
              <SelectValue />
            </SelectTrigger>
          </div>
          <SelectContent className="max-h-72">
            {ALL_PII_TYPES.map((type) => (
              <SelectItem key={type} value={type}>
                <span className="flex items-center gap-2">
                  <TypeDot type={type} />
                  {t(`piiTypes.${type}`)}
                </span>
              </SelectItem>
            ))}
            {customLabels.length > 0 && <SelectSeparator />}
            {customLabels.map((label) => (
              <SelectItem key={label} value={LABEL_PREFIX + label}>
                <span className="flex items-center gap-2 font-mono">
                  <TypeDot type="OTHER" customLabel />
                  {label}
                </span>
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
        <Button size="sm" className="shrink-0" onClick={mark} disabled={waitingHint !== undefined} aria-describedby={waitingHint !== undefined ? hintId : undefined}>
          {t("review.addManual")}
        </Button>
        <Button variant="ghost" size="icon" className="h-7 w-7" aria-label={t("common.close")} onClick={onDismiss}>
          ✕
        </Button>
      </div>
      {waitingHint !== undefined && (
        <p id={hintId} className="mt-1 max-w-80 text-xs text-muted-foreground">
          {waitingHint}
        </p>
      )}
    </div>
  );
}
