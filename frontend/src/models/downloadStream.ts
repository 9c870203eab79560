// The model download as the backend streams it: POST /models/download, read as text/event-stream.
import { apiBase, authHeaders } from "@/lib/api/connection";

export interface StreamEvent {
  event: string;
  data: string;
}

/** A text the screen shows: a translation key, or the backend's or the browser's own words. */
export type ScreenText = { key: string } | { text: string };

export class DownloadFailure extends Error {
  constructor(readonly screenText: ScreenText) {
    super("model download failed");
  }
}

export const DOWNLOAD_FAILED: ScreenText = { key: "onboarding.modelError" };

function parseBlock(block: string): StreamEvent | null {
  let event = "message";
  const data: string[] = [];
  for (const line of block.split("\n")) {
    if (line.startsWith("event:")) event = line.slice("event:".length).trim();
    else if (line.startsWith("data:")) data.push(line.slice("data:".length).trim());
  }
  return data.length > 0 ? { event, data: data.join("\n") } : null;
}

/** Collects decoded text and gives the events that each chunk completes. */
export class EventStreamBuffer {
  private buffer = "";

  push(chunk: string): StreamEvent[] {
    // On the whole buffer: a CR LF pair may be split across two chunks.
    this.buffer = (this.buffer + chunk).replace(/\r\n/g, "\n");
    const cut = this.buffer.lastIndexOf("\n\n");
    if (cut < 0) return [];
    const complete = this.buffer.slice(0, cut);
    this.buffer = this.buffer.slice(cut + 2);
    return complete
      .split("\n\n")
      .filter((block) => block.trim() !== "")
      .map(parseBlock)
      .filter((event): event is StreamEvent => event !== null);
  }
}

async function refusalText(response: Response): Promise<ScreenText> {
  try {
    const body: unknown = await response.json();
    const detail = (body as { detail?: unknown } | null)?.detail;
    if (typeof detail === "string") return { text: detail };
  } catch {
    // Not JSON: the general text.
  }
  return DOWNLOAD_FAILED;
}

/** Resolves when the stream ends; a refused or bodiless answer throws a DownloadFailure. */
export async function streamModelDownload(signal: AbortSignal, onEvent: (event: StreamEvent) => void): Promise<void> {
  const response = await fetch(`${apiBase()}/models/download`, {
    method: "POST",
    headers: { Accept: "text/event-stream", ...authHeaders() },
    signal,
  });
  if (!response.ok) throw new DownloadFailure(await refusalText(response));
  // An answer without a body has nothing to follow; the general failure text says enough.
  if (!response.body) throw new DownloadFailure(DOWNLOAD_FAILED);
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  const events = new EventStreamBuffer();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    for (const event of events.push(decoder.decode(value, { stream: true }))) onEvent(event);
  }
}
