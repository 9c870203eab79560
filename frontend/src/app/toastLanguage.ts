// Toasts hold finished texts, written in the language of the moment they were raised. When the
// language changes, each text on screen is recognised among the old language's texts (with the
// values it was filled with) and written anew in the new one, so that a German hint never stands
// beside an English "Settings saved".
import type { i18n as I18n } from "i18next";
import { useEffect } from "react";
import { toast } from "sonner";
import i18n from "@/i18n";

type Table = { [key: string]: string | Table };

interface Template {
  key: string;
  /** The key to translate with: a plural form's base key. */
  base: string;
  names: string[];
  pattern: RegExp;
}

const PLURAL_SUFFIX = /_(zero|one|two|few|many|other)$/;

function escape(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function templatesOf(table: Table, prefix = ""): Template[] {
  return Object.entries(table).flatMap(([name, value]) => {
    const key = prefix + name;
    if (typeof value !== "string") return templatesOf(value, `${key}.`);
    const names: string[] = [];
    const source = value
      .split(/(\{\{\s*[\w.]+\s*\}\})/)
      .map((part) => {
        const placeholder = /^\{\{\s*([\w.]+)\s*\}\}$/.exec(part);
        if (!placeholder) return escape(part);
        names.push(placeholder[1]);
        return "([\\s\\S]*?)";
      })
      .join("");
    // A text that is only a value would take any text for its own.
    if (value.replace(/\{\{\s*[\w.]+\s*\}\}/g, "").trim() === "") return [];
    return [{ key, base: key.replace(PLURAL_SUFFIX, ""), names, pattern: new RegExp(`^${source}$`) }];
  });
}

const templatesByTable = new WeakMap<Table, Template[]>();

function templatesFor(table: Table): Template[] {
  let templates = templatesByTable.get(table);
  if (!templates) {
    // Texts with fewer values first: "Error" must not be read as some "{{x}}" template.
    templates = templatesOf(table).sort((a, b) => a.names.length - b.names.length);
    templatesByTable.set(table, templates);
  }
  return templates;
}

/**
 * The text in the other language when it is one of the old language's texts, filled with the same
 * values; null for a text the tables do not hold (a backend's message, a file name).
 */
export function retranslate(text: string, oldTable: Table, translate: (key: string, values: Record<string, unknown>) => string): string | null {
  for (const template of templatesFor(oldTable)) {
    const match = template.pattern.exec(text);
    if (!match) continue;
    const values: Record<string, unknown> = {};
    template.names.forEach((name, index) => {
      const value = match[index + 1];
      values[name] = name === "count" && /^\d+$/.test(value) ? Number(value) : value;
    });
    return translate(template.base, values);
  }
  return null;
}

function isActionWithLabel(action: unknown): action is { label: string; onClick: (event: React.MouseEvent<HTMLButtonElement>) => void } {
  return typeof action === "object" && action !== null && "label" in action && typeof action.label === "string";
}

// Each kind updates a toast of that kind; sonner's plain message clears the kind it finds.
const KINDS = { success: toast.success, info: toast.info, warning: toast.warning, error: toast.error, loading: toast.loading };

function retranslateShownToasts(instance: I18n, from: string): void {
  const shownToasts = toast.getToasts();
  const oldTable = instance.getResourceBundle(from, "translation") as Table | undefined;
  if (shownToasts.length === 0 || !oldTable) return;
  const translate = (key: string, values: Record<string, unknown>) => instance.t(key, values);
  for (const shown of shownToasts) {
    if (!("title" in shown) || shown.delete) continue;
    const title = typeof shown.title === "string" ? retranslate(shown.title, oldTable, translate) : null;
    const description = typeof shown.description === "string" ? retranslate(shown.description, oldTable, translate) : null;
    const shownAction = isActionWithLabel(shown.action) ? shown.action : null;
    const label = shownAction ? retranslate(shownAction.label, oldTable, translate) : null;
    if (title === null && description === null && label === null) continue;
    // The same id updates the toast in place; a plain message would turn a failure into a neutral note.
    const show = KINDS[shown.type as keyof typeof KINDS] ?? toast.message;
    show(title ?? shown.title, {
      id: shown.id,
      description: description ?? shown.description,
      ...(shownAction && label !== null ? { action: { ...shownAction, label } } : {}),
    });
  }
}

/** Keeps the toasts on screen in the interface language. */
export function useToastsFollowLanguage(): void {
  useEffect(() => {
    let shownIn = i18n.resolvedLanguage ?? i18n.language;
    const onChange = (language: string) => {
      if (language !== shownIn) retranslateShownToasts(i18n, shownIn);
      shownIn = language;
    };
    i18n.on("languageChanged", onChange);
    return () => i18n.off("languageChanged", onChange);
  }, []);
}
