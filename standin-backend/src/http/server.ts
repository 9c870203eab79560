import { createHash, timingSafeEqual } from 'node:crypto';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { Backend } from '../backend.ts';
import { ApiFailure } from './errors.ts';
import { sendJson } from './respond.ts';
import type { Router } from './router.ts';
import { serveStatic } from './static.ts';

const TOKEN_HEADER = 'x-quelda-token';
const OPEN_PATHS = new Set(['/api/health', '/api/readiness']);
const EXPOSED_HEADERS = ['X-Quelda-Layout-Adjusted', 'X-Quelda-Redacted-Scan', 'X-Quelda-Attachments-Replaced', 'X-Quelda-Interactive-Removed', 'Content-Disposition'];
const LOOPBACK_NAMES = new Set(['localhost', '127.0.0.1', '[::1]']);

export function createBackendServer(backend: Backend, router: Router): Server {
  return createServer((req, res) => {
    const started = performance.now();
    const url = new URL(req.url ?? '/', 'http://loopback');
    if (backend.options.logRequests) {
      res.on('finish', () => backend.logger.info(`${req.method} ${url.pathname} ${res.statusCode} ${Math.round(performance.now() - started)} ms`));
    }
    handle(backend, router, req, res, url).catch((error: unknown) => {
      if (req.destroyed && !req.complete) backend.logger.info(`${req.method} ${url.pathname}: the client closed the connection`);
      else fail(backend, res, error);
    });
  });
}

async function handle(backend: Backend, router: Router, req: IncomingMessage, res: ServerResponse, url: URL): Promise<void> {
  const method = req.method ?? 'GET';
  if (url.pathname !== '/api' && !url.pathname.startsWith('/api/')) {
    if (backend.options.frontendDir && (method === 'GET' || method === 'HEAD')) return serveStatic(backend.options.frontendDir, url.pathname, method, res);
    throw new ApiFailure(404, 'Not found.', 'NOT_FOUND');
  }
  allowFrontendOrigin(backend, res);
  checkPeer(backend, req);
  if (method === 'OPTIONS') return preflight(res);
  if (OPEN_PATHS.has(url.pathname)) {
    if (method !== 'GET' && method !== 'HEAD') throw new ApiFailure(405, 'Method not allowed.', 'METHOD_NOT_ALLOWED');
    return sendJson(res, 200, { status: 'ok' });
  }
  checkToken(backend, req);
  const match = router.match(method, url.pathname.slice('/api'.length));
  if (match.kind === 'none') throw new ApiFailure(404, 'Not found.', 'NOT_FOUND');
  if (match.kind === 'wrong-method') throw new ApiFailure(405, 'Method not allowed.', 'METHOD_NOT_ALLOWED');
  await match.handler({ req, res, params: match.params, query: url.searchParams });
}

/** Cross-origin reads are granted to the shell's front end only, on every answer under /api. */
function allowFrontendOrigin(backend: Backend, res: ServerResponse): void {
  const origin = backend.options.frontendOrigin;
  if (!origin) return;
  res.setHeader('Access-Control-Allow-Origin', origin);
  res.setHeader('Vary', 'Origin');
  res.setHeader('Access-Control-Expose-Headers', EXPOSED_HEADERS.join(', '));
}

function preflight(res: ServerResponse): void {
  res.writeHead(204, {
    'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
    'Access-Control-Allow-Headers': 'X-Quelda-Token, Content-Type, Accept',
    'Access-Control-Max-Age': '600',
  });
  res.end();
}

/**
 * A page from another site may send requests without a preflight, and a hostile name may resolve to
 * the loopback address; both are refused, which matters most in browser mode where no token guards the API.
 */
function checkPeer(backend: Backend, req: IncomingMessage): void {
  const host = req.headers.host ?? '';
  const hostName = host.replace(/:\d+$/, '');
  if (!LOOPBACK_NAMES.has(hostName) && hostName !== backend.options.host) {
    throw new ApiFailure(403, 'Requests must address the loopback host.', 'FORBIDDEN_HOST');
  }
  const origin = req.headers.origin;
  if (origin === undefined || origin === backend.options.frontendOrigin || origin === `http://${host}`) return;
  throw new ApiFailure(403, 'Requests from this origin are not allowed.', 'FORBIDDEN_ORIGIN');
}

function checkToken(backend: Backend, req: IncomingMessage): void {
  const expected = backend.options.token;
  if (expected === null) return;
  const given = req.headers[TOKEN_HEADER];
  if (typeof given !== 'string' || !sameSecret(given, expected)) {
    throw new ApiFailure(401, 'Missing or invalid API token.', 'UNAUTHORIZED');
  }
}

// Hashing first gives both sides one length, so the comparison time says nothing about the token.
function sameSecret(given: string, expected: string): boolean {
  const digest = (text: string) => createHash('sha256').update(text, 'utf8').digest();
  return timingSafeEqual(digest(given), digest(expected));
}

function fail(backend: Backend, res: ServerResponse, error: unknown): void {
  const failure = error instanceof ApiFailure ? error : null;
  if (!failure) backend.logger.error(`request failed: ${error instanceof Error ? (error.stack ?? error.message) : String(error)}`);
  if (res.headersSent) {
    res.end();
    return;
  }
  const status = failure?.status ?? 500;
  sendJson(res, status, { detail: failure?.detail ?? 'Internal error.', error_code: failure?.code ?? 'INTERNAL_ERROR' });
}
