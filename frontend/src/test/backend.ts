// Points the API client at a loopback test server, as the shell would.
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";
import i18n from "@/i18n";
import { setApiToken, setBackendPort } from "@/lib/api/connection";
import { installFakeBridge, removeFakeBridge } from "./fakeBridge";
import { startLoopbackServer, type LoopbackServer } from "./loopbackServer";
import { resetStores } from "./resetStores";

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

export interface LoopbackBackend {
  /** The file's server, started before its first test. */
  readonly server: LoopbackServer;
}

/**
 * The usual frame of a component test file: one loopback backend for the file; before each test
 * every store back to its first state, the interface in English, the client pointed at the server
 * and its request record emptied.
 */
export function loopbackBackend(): LoopbackBackend {
  let server: LoopbackServer | undefined;
  beforeAll(async () => {
    server = await startLoopbackServer();
  });
  afterAll(() => server?.close());
  beforeEach(async () => {
    resetStores();
    await i18n.changeLanguage("en");
    connectTo(server!);
    server!.requests.length = 0;
  });
  afterEach(disconnect);
  return {
    get server() {
      if (!server) throw new Error("the loopback backend starts before the first test");
      return server;
    },
  };
}
