import type { ServerResponse } from 'node:http';

export function sendJson(res: ServerResponse, status: number, body: unknown): void {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
  });
  res.end(text);
}

export interface Download {
  body: Buffer | string;
  mimeType: string;
  filename: string;
  headers?: Record<string, string>;
}

export function sendDownload(res: ServerResponse, file: Download): void {
  const body = typeof file.body === 'string' ? Buffer.from(file.body, 'utf8') : file.body;
  res.writeHead(200, {
    'Content-Type': file.mimeType,
    'Content-Length': body.length,
    'Content-Disposition': contentDisposition(file.filename),
    'Cache-Control': 'no-store',
    ...file.headers,
  });
  res.end(body);
}

// Names may hold any character; the plain parameter gets an ASCII stand-in, filename* the real name.
// A lone surrogate has no UTF-8 form: it is written as U+FFFD rather than failing the download.
function contentDisposition(filename: string): string {
  const ascii = filename.replace(/[^\x20-\x7e]|["\\]/g, '_');
  return `attachment; filename="${ascii}"; filename*=UTF-8''${encodeURIComponent(filename.toWellFormed())}`;
}

/** One server-sent-events stream; writes stop once the client has gone. */
export class EventStream {
  private closed = false;

  constructor(private readonly res: ServerResponse) {
    res.writeHead(200, {
      'Content-Type': 'text/event-stream; charset=utf-8',
      'Cache-Control': 'no-store',
      Connection: 'keep-alive',
    });
    res.socket?.setNoDelay(true);
    res.flushHeaders();
    res.on('close', () => {
      this.closed = true;
    });
  }

  get isOpen(): boolean {
    return !this.closed && !this.res.writableEnded;
  }

  send(event: string, data: unknown): void {
    if (this.isOpen) this.res.write(`event: ${event}\ndata: ${JSON.stringify(data)}\n\n`);
  }

  end(): void {
    if (this.isOpen) this.res.end();
  }
}
