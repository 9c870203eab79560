// The model download as the backend streams it: POST /models/download, read as text/event-stream.
import { SseBuffer, type SseEvent } from "@/detection/sse";
import { apiBase, authHeaders } from "@/lib/api/connection";

/** A text the screen shows: a translation key, or the backend's or the browser's own words. */
export type ScreenText = { key: string } | { text: string };

export class DownloadFailure extends Error {
  constructor(readonly screenText: ScreenText) {
    super("model download failed");
  }
}

export const DOWNLOAD_FAILED: ScreenText = { key: "onboarding.modelError" };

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
export async function streamModelDownload(signal: AbortSignal, onEvent: (event: SseEvent) => void): Promise<void> {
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
  const events = new SseBuffer();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) {
      events.push(decoder.decode()).forEach(onEvent);
      return;
    }
    for (const event of events.push(decoder.decode(value, { stream: true }))) onEvent(event);
  }
}
