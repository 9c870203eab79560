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
 * Collects decoded chunks and gives the events each chunk completes. A CR is a line end at once,
 * also when it ends a chunk, so an event closed that way is given without waiting for more; when
 * the next chunk starts with LF, that LF was the second half of a CR LF pair and is dropped.
 */
export class SseBuffer {
  private buffer = "";
  private lastWasCarriageReturn = false;

  push(chunk: string): SseEvent[] {
    if (chunk === "") return [];
    const text = this.lastWasCarriageReturn && chunk.startsWith("\n") ? chunk.slice(1) : chunk;
    this.lastWasCarriageReturn = chunk.endsWith("\r");
    this.buffer += text.replace(/\r\n?/g, "\n");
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
