/** A placeholder as the backend writes it: [LABEL_n] with an upper-case label of letters and underscores. */
export const PLACEHOLDER_PATTERN = /\[[A-Z][A-Z_]*_\d+\]/g;

export interface TextPart {
  text: string;
  isPlaceholder: boolean;
}

/** The text cut into plain runs and placeholders, in order; empty runs are left out. */
export function splitPlaceholders(text: string): TextPart[] {
  const parts: TextPart[] = [];
  let cursor = 0;
  for (const match of text.matchAll(PLACEHOLDER_PATTERN)) {
    if (match.index > cursor) parts.push({ text: text.slice(cursor, match.index), isPlaceholder: false });
    parts.push({ text: match[0], isPlaceholder: true });
    cursor = match.index + match[0].length;
  }
  if (cursor < text.length) parts.push({ text: text.slice(cursor), isPlaceholder: false });
  return parts;
}
