// The model download as the backend streams it: POST /models/download, read as text/event-stream.
import { SseBuffer, type SseEvent } from "@/detection/sse";
import { apiBase, authHeaders } from "@/lib/api/connection";

/** A text the screen shows: a translation key, or a text already in the person's language. */
export type ScreenText = { key: string } | { text: string };

export class DownloadFailure extends Error {
  constructor(readonly screenText: ScreenText) {
    super("model download failed");
  }
}

export const DOWNLOAD_FAILED: ScreenText = { key: "onboarding.modelError" };
export const NO_RESPONSE_BODY: ScreenText = { key: "onboarding.noResponseBody" };

// Statuses whose answers carry no body, whatever the engine hands the page for it.
const BODILESS_STATUSES = new Set([204, 205]);

// The refusal's detail is the backend's own English: the screen says the download failed, in the
// person's language, and the console keeps why.
async function refusalText(response: Response): Promise<ScreenText> {
  let body: unknown = null;
  try {
    body = await response.json();
  } catch {
    // Not JSON: nothing more to tell the console than the status.
  }
  console.error("[onboarding.modelError]", response.status, (body as { detail?: unknown } | null)?.detail ?? body);
  return DOWNLOAD_FAILED;
}

/**
 * Resolves when the stream ends; a refused answer throws a DownloadFailure, and so does one that
 * brings no body: nothing would ever come to follow, and the screen would wait for good.
 */
export async function streamModelDownload(signal: AbortSignal, onEvent: (event: SseEvent) => void): Promise<void> {
  const response = await fetch(`${apiBase()}/models/download`, {
    method: "POST",
    headers: { Accept: "text/event-stream", ...authHeaders() },
    signal,
  });
  if (!response.ok) throw new DownloadFailure(await refusalText(response));
  if (!response.body || BODILESS_STATUSES.has(response.status)) throw new DownloadFailure(NO_RESPONSE_BODY);
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  const events = new SseBuffer();
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) {
      if (received === 0) throw new DownloadFailure(NO_RESPONSE_BODY);
      events.push(decoder.decode()).forEach(onEvent);
      return;
    }
    received += value.byteLength;
    for (const event of events.push(decoder.decode(value, { stream: true }))) onEvent(event);
  }
}
