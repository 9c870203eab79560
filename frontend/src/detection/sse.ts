// Incremental reading of a text/event-stream body.

export interface SseEvent {
  event: string;
  data: string;
}

const SEPARATOR = "\n\n";

/** Splits complete stream text into events; blocks without data lines give nothing. */
export function parseSseBlocks(text: string): SseEvent[] {
  const events: SseEvent[] = [];
  for (const raw of text.split(SEPARATOR)) {
    const block = raw.trim();
    if (block === "") continue;
    let event = "message";
    const data: string[] = [];
    for (const line of block.split("\n")) {
      if (line.startsWith("event:")) event = line.slice(6).trim();
      else if (line.startsWith("data:")) data.push(line.slice(5).trimStart());
    }
    if (data.length > 0) events.push({ event, data: data.join("\n") });
  }
  return events;
}

/**
 * Collects decoded chunks and gives the events each chunk completes. Line ends are made LF on the
 * whole buffer rather than per chunk: a CR that ends one chunk may be the first half of a CR LF
 * pair, so it is held back until the next chunk shows what follows it. A lone CR is a line end.
 */
export class SseBuffer {
  private buffer = "";
  private heldCarriageReturn = false;

  push(chunk: string): SseEvent[] {
    let text = (this.heldCarriageReturn ? "\r" : "") + chunk;
    this.heldCarriageReturn = text.endsWith("\r");
    if (this.heldCarriageReturn) text = text.slice(0, -1);
    this.buffer += text.replace(/\r\n?/g, "\n");
    return this.takeComplete();
  }

  /** The stream ended: a held CR was a line end after all. */
  finish(): SseEvent[] {
    if (!this.heldCarriageReturn) return [];
    this.heldCarriageReturn = false;
    this.buffer += "\n";
    return this.takeComplete();
  }

  private takeComplete(): SseEvent[] {
    const cut = this.buffer.lastIndexOf(SEPARATOR);
    if (cut < 0) return [];
    const complete = this.buffer.slice(0, cut + SEPARATOR.length);
    this.buffer = this.buffer.slice(cut + SEPARATOR.length);
    return parseSseBlocks(complete);
  }
}
