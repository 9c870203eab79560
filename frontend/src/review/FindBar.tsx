import { CaseSensitive, ChevronDown, ChevronUp, WholeWord, X } from "lucide-react";
import { useLayoutEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { SimpleTooltip } from "@/components/ui/tooltip";
import { cn } from "@/lib/cn";

export interface SearchBarProps {
  query: string;
  /** The query the count belongs to; empty while the first one has not settled. */
  settledQuery: string;
  /** A change puts the focus back into the input, with its text selected. */
  focusRequest: number;
  onQueryChange: (query: string) => void;
  caseSensitive: boolean;
  onToggleCase: () => void;
  wholeWord: boolean;
  onToggleWholeWord: () => void;
  matchCount: number;
  currentIndex: number;
  onNext: () => void;
  onPrev: () => void;
  onClose: () => void;
  disabledReason: string | null;
}

function Toggle({ label, pressed, disabled, onClick, children }: { label: string; pressed: boolean; disabled: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <SimpleTooltip content={label}>
      <Button
        variant="ghost"
        size="icon"
        className={cn("h-7 w-7", pressed && "bg-accent text-accent-foreground ring-1 ring-primary")}
        aria-label={label}
        aria-pressed={pressed}
        disabled={disabled}
        onClick={onClick}
      >
        {children}
      </Button>
    </SimpleTooltip>
  );
}

export function SearchBar(props: SearchBarProps) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  const disabled = props.disabledReason !== null;

  useLayoutEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, [props.focusRequest]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      if (event.shiftKey) props.onPrev();
      else props.onNext();
    } else if (event.key === "Escape") {
      props.onClose();
    } else return;
    event.preventDefault();
    event.stopPropagation();
  };

  let status = "";
  if (props.disabledReason !== null) status = props.disabledReason;
  // Until a query has settled there is no count to show, not even "No results".
  else if (props.query === "" || props.settledQuery === "") status = "";
  else if (props.matchCount === 0) status = t("search.noResults");
  else status = t("search.results", { current: props.currentIndex + 1, total: props.matchCount });

  const noSteps = disabled || props.matchCount === 0;
  return (
    <div role="search" className="flex items-center gap-1 rounded-md border bg-background p-1 shadow-lg">
      <input
        ref={input}
        type="text"
        value={props.query}
        placeholder={t("search.placeholder")}
        aria-label={t("search.placeholder")}
        disabled={disabled}
        onChange={(event) => props.onQueryChange(event.target.value)}
        onKeyDown={onKeyDown}
        className="h-7 w-48 rounded-sm bg-transparent px-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:opacity-50"
      />
      <span role="status" className="min-w-16 whitespace-nowrap px-1 text-right text-xs tabular-nums text-muted-foreground">
        {status}
      </span>
      <Toggle label={t("search.caseSensitive")} pressed={props.caseSensitive} disabled={disabled} onClick={props.onToggleCase}>
        <CaseSensitive className="h-4 w-4" aria-hidden />
      </Toggle>
      <Toggle label={t("search.wholeWord")} pressed={props.wholeWord} disabled={disabled} onClick={props.onToggleWholeWord}>
        <WholeWord className="h-4 w-4" aria-hidden />
      </Toggle>
      <Button variant="ghost" size="icon" className="h-7 w-7" aria-label={t("search.previous")} title={t("search.previous")} disabled={noSteps} onClick={props.onPrev}>
        <ChevronUp className="h-4 w-4" aria-hidden />
      </Button>
      <Button variant="ghost" size="icon" className="h-7 w-7" aria-label={t("search.next")} title={t("search.next")} disabled={noSteps} onClick={props.onNext}>
        <ChevronDown className="h-4 w-4" aria-hidden />
      </Button>
      <Button variant="ghost" size="icon" className="h-7 w-7" aria-label={t("search.close")} title={t("search.close")} onClick={props.onClose}>
        <X className="h-4 w-4" aria-hidden />
      </Button>
    </div>
  );
}
