// A real HTTP server on the loopback interface for tests: it records each request and answers
// with the reply the test queued for it (or 200 with "{}" when none is queued).
import { createServer, type IncomingHttpHeaders, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

export interface RecordedRequest {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
  body: Buffer;
}

export interface Reply {
  status?: number;
  body?: string | Buffer;
  headers?: Record<string, string>;
}

/** Answers a request itself, for answers that change between requests or arrive piece by piece. */
export type Handler = (request: RecordedRequest, response: ServerResponse) => void;

export interface LoopbackServer {
  port: number;
  requests: RecordedRequest[];
  reply(path: string, reply: Reply): void;
  handle(path: string, handler: Handler): void;
  close(): Promise<void>;
}

export async function startLoopbackServer(): Promise<LoopbackServer> {
  const requests: RecordedRequest[] = [];
  const replies = new Map<string, Reply>();
  const handlers = new Map<string, Handler>();
  const server: Server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => {
      const url = request.url ?? "/";
      const recorded = { method: request.method ?? "GET", url, headers: request.headers, body: Buffer.concat(chunks) };
      requests.push(recorded);
      const handler = handlers.get(url.split("?")[0]);
      if (handler) return handler(recorded, response);
      const reply = replies.get(url.split("?")[0]) ?? {};
      response.writeHead(reply.status ?? 200, { "Content-Type": "application/json", ...reply.headers });
      response.end(reply.body ?? "{}");
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "localhost", resolve));
  return {
    port: (server.address() as AddressInfo).port,
    requests,
    reply: (path, reply) => {
      handlers.delete(path);
      replies.set(path, reply);
    },
    handle: (path, handler) => handlers.set(path, handler),
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
