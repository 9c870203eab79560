import { useVirtualizer } from "@tanstack/react-virtual";
import { ChevronDown, ChevronRight } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { SimpleTooltip } from "@/components/ui/tooltip";
import { FOCUS_RING } from "@/components/ui/styles";
import type { MappingEntry, PiiType } from "@/lib/api/types";
import { cn } from "@/lib/cn";
import { getPiiColors } from "@/lib/pii";
import { groupMapping, type MappingGroup } from "./mappingGroups";

const ROW_HEIGHT = 28;

type Row = { kind: "group"; group: MappingGroup; open: boolean } | { kind: "entry"; entry: MappingEntry };

export interface MappingTableProps {
  mapping: MappingEntry[];
  className?: string;
}

/** The mapping grouped by type; scrolls itself and draws only the rows in view. */
export function MappingTable({ mapping, className }: MappingTableProps) {
  const { t } = useTranslation();
  const groups = useMemo(() => groupMapping(mapping), [mapping]);
  const [closed, setClosed] = useState<ReadonlySet<string>>(new Set());
  const rows = useMemo(
    () =>
      groups.flatMap((group): Row[] => {
        const open = !closed.has(group.type);
        const header: Row = { kind: "group", group, open };
        return open ? [header, ...group.entries.map((entry): Row => ({ kind: "entry", entry }))] : [header];
      }),
    [groups, closed],
  );
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 10,
  });

  if (mapping.length === 0) {
    return (
      <div className={cn("flex items-center justify-center p-6 text-sm text-muted-foreground", className)}>
        {t("anonymize.noMappings")}
      </div>
    );
  }

  const toggle = (type: string) =>
    setClosed((previous) => {
      const next = new Set(previous);
      if (!next.delete(type)) next.add(type);
      return next;
    });

  return (
    <div ref={scroller} className={cn("min-h-0 overflow-y-auto", className)}>
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => {
          const row = rows[item.index];
          return (
            <div
              key={row.kind === "group" ? `g:${row.group.type}` : `e:${row.entry.placeholder}`}
              className="absolute left-0 top-0 w-full px-2"
              style={{ height: ROW_HEIGHT, transform: `translateY(${item.start}px)` }}
            >
              {row.kind === "group" ? (
                <GroupRow group={row.group} open={row.open} onToggle={() => toggle(row.group.type)} />
              ) : (
                <EntryRow entry={row.entry} />
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}

function GroupRow({ group, open, onToggle }: { group: MappingGroup; open: boolean; onToggle: () => void }) {
  const { t } = useTranslation();
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <button
      type="button"
      aria-expanded={open}
      onClick={onToggle}
      className={cn("flex h-full w-full items-center gap-1.5 rounded-sm px-1 text-xs font-semibold hover:bg-accent", FOCUS_RING)}
    >
      <Chevron className="h-3.5 w-3.5 shrink-0 text-muted-foreground" aria-hidden />
      <span className={getPiiColors(group.type as PiiType).text}>{t(`piiTypes.${group.type}`)}</span>
      <span className="ml-auto font-normal text-muted-foreground">({group.entries.length})</span>
    </button>
  );
}

function EntryRow({ entry }: { entry: MappingEntry }) {
  const colors = getPiiColors(entry.pii_type);
  return (
    <div className="flex h-full items-center gap-1.5 pl-5 text-xs">
      <span className={cn("shrink-0 rounded border px-1 font-mono text-[11px]", colors.bg, colors.text, colors.border)}>
        {entry.placeholder}
      </span>
      <span className="shrink-0 text-muted-foreground" aria-hidden>
        ←
      </span>
      <SimpleTooltip side="left" content={<span className="break-all">{entry.original_text}</span>}>
        <span className="min-w-0 flex-1 truncate font-medium">{entry.original_text}</span>
      </SimpleTooltip>
      {entry.occurrences > 1 && <span className="shrink-0 text-muted-foreground">({entry.occurrences}x)</span>}
    </div>
  );
}
