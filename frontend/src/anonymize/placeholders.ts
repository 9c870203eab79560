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

/**
 * The text as blocks of whole lines, each holding at most the given number of lines, so that a
 * long text can be drawn block by block as it scrolls into view.
 */
export function lineBlocks(text: string, linesPerBlock: number): string[] {
  const blocks: string[] = [];
  let start = 0;
  while (start < text.length) {
    let end = start;
    for (let line = 0; line < linesPerBlock && end < text.length; line += 1) {
      const breakAt = text.indexOf("\n", end);
      end = breakAt < 0 ? text.length : breakAt + 1;
    }
    blocks.push(text.slice(start, end));
    start = end;
  }
  return blocks.length > 0 ? blocks : [""];
}
