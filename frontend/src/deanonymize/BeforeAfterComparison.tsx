import { Fragment, useMemo } from "react";
import { useTranslation } from "react-i18next";

// The placeholders an anonymised text carries, such as [PERSON_1] or [IBAN_2].
const PLACEHOLDER = /\[[A-Z][A-Z_]*_\d+\]/g;

/** Plain runs at even indices, placeholders at odd ones. */
export function splitPlaceholders(text: string): string[] {
  const parts: string[] = [];
  let last = 0;
  for (const match of text.matchAll(PLACEHOLDER)) {
    parts.push(text.slice(last, match.index), match[0]);
    last = match.index + match[0].length;
  }
  parts.push(text.slice(last));
  return parts;
}

function MarkedPlaceholders({ text }: { text: string }) {
  const parts = useMemo(() => splitPlaceholders(text), [text]);
  return parts.map((part, index) =>
    index % 2 === 1 ? (
      <mark key={index} className="rounded-sm bg-violet-100 px-0.5 text-violet-800 dark:bg-violet-900/50 dark:text-violet-200">
        {part}
      </mark>
    ) : (
      <Fragment key={index}>{part}</Fragment>
    ),
  );
}

function Column({ heading, children }: { heading: string; children: React.ReactNode }) {
  return (
    <section aria-label={heading} className="flex min-w-0 flex-col gap-2">
      <h3 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{heading}</h3>
      <div className="max-h-[500px] overflow-auto rounded-md border bg-card p-3 font-mono text-sm whitespace-pre-wrap break-words">
        {children}
      </div>
    </section>
  );
}

export function BeforeAfterComparison({ inputText, restoredText }: { inputText: string; restoredText: string }) {
  const { t } = useTranslation();
  return (
    <div className="grid grid-cols-2 gap-4">
      <Column heading={t("deanonymize.inputLabel")}>
        <MarkedPlaceholders text={inputText} />
      </Column>
      <Column heading={t("deanonymize.restoredLabel")}>{restoredText}</Column>
    </div>
  );
}
