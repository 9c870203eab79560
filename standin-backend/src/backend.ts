import type { Store } from './state.ts';

export interface ServerOptions {
  host: string;
  port: number;
  /** The per-run API token; absent in browser mode, where no token is required. */
  token: string | null;
  frontendOrigin: string | null;
  frontendDir: string | null;
  modelsMissing: boolean;
  /** Milliseconds per simulated download step. */
  downloadStepMs: number;
  /** A model whose first download attempt fails halfway, so that a retry can be tried. */
  failModelDownload: string | null;
  /** One line per request on standard output; off unless asked for, since the shell prints every line. */
  logRequests?: boolean;
}

export interface Logger {
  info(line: string): void;
  error(line: string): void;
}

/** What every route works with: the in-memory state, the start options and the log. */
export interface Backend {
  store: Store;
  options: ServerOptions;
  logger: Logger;
}
