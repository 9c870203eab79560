// Pictures of the anonymized text and the mapping, drawn from the PII catalogue's colours with the
// same properties as the result view's own components.
import type { MappingEntry, PiiType } from "@/lib/api/types";
import { cn } from "@/lib/cn";
import { getPiiColors } from "@/lib/pii";

const PLACEHOLDER = /(\[[A-Z][A-Z_]*_\d+\])/;

function placeholderType(placeholder: string): PiiType {
  return placeholder.slice(1, placeholder.lastIndexOf("_")) as PiiType;
}

function Chip({ type, children }: { type: PiiType; children: string }) {
  const colors = getPiiColors(type);
  return <span className={cn("rounded border px-0.5", colors.bg, colors.border, colors.text)}>{children}</span>;
}

export function PlaceholderText({ text, className }: { text: string; className?: string }) {
  return (
    <div className={cn("whitespace-pre-wrap break-words font-mono text-sm leading-relaxed", className)}>
      {text.split(PLACEHOLDER).map((part, index) =>
        index % 2 === 1 ? (
          <Chip key={index} type={placeholderType(part)}>
            {part}
          </Chip>
        ) : (
          part
        ),
      )}
    </div>
  );
}

export function MappingTable({ mapping, className }: { mapping: MappingEntry[]; className?: string }) {
  return (
    <table className={cn("w-full text-xs", className)}>
      <tbody>
        {mapping.map((entry) => (
          <tr key={entry.placeholder} className="border-b last:border-b-0">
            <td className="px-3 py-1.5 font-mono">
              <Chip type={entry.pii_type}>{entry.placeholder}</Chip>
            </td>
            <td className="px-3 py-1.5">{entry.original_text}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
