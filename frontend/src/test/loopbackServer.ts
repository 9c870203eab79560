// A real HTTP server on the loopback interface for tests: it records each request and answers
// with the reply the test queued for it (or 200 with "{}" when none is queued).
import { createServer, type IncomingHttpHeaders, type Server } from "node:http";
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

export interface LoopbackServer {
  port: number;
  requests: RecordedRequest[];
  reply(path: string, reply: Reply): void;
  close(): Promise<void>;
}

export async function startLoopbackServer(): Promise<LoopbackServer> {
  const requests: RecordedRequest[] = [];
  const replies = new Map<string, Reply>();
  const server: Server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => {
      const url = request.url ?? "/";
      requests.push({ method: request.method ?? "GET", url, headers: request.headers, body: Buffer.concat(chunks) });
      const reply = replies.get(url.split("?")[0]) ?? {};
      response.writeHead(reply.status ?? 200, { "Content-Type": "application/json", ...reply.headers });
      response.end(reply.body ?? "{}");
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "localhost", resolve));
  return {
    port: (server.address() as AddressInfo).port,
    requests,
    reply: (path, reply) => replies.set(path, reply),
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
