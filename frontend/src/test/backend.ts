// Points the API client at a loopback test server, as the shell would.
import { setApiToken, setBackendPort } from "@/lib/api/connection";
import { installFakeBridge, removeFakeBridge } from "./fakeBridge";
import type { LoopbackServer } from "./loopbackServer";

export function connectTo(server: LoopbackServer): void {
  installFakeBridge();
  setBackendPort(server.port);
  setApiToken("test-token");
}

export function disconnect(): void {
  removeFakeBridge();
}

export function json(body: unknown): { body: string } {
  return { body: JSON.stringify(body) };
}
