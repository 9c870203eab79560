import { type ChildProcess, execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { EventEmitter, once } from 'node:events';
import { createInterface } from 'node:readline';

const here = import.meta.dirname;

let builtBinary: string | null = null;

/** The executable under test: the one CMake built, or a fresh test build of the sources. */
export function backendBinary(): string {
  if (process.env.QUELDA_BACKEND_BIN) return process.env.QUELDA_BACKEND_BIN;
  if (!builtBinary) {
    const out = join(mkdtempSync(join(tmpdir(), 'quelda-standin-')), 'quelda-backend');
    execFileSync(process.execPath, [join(here, '..', 'build.mjs'), '--out', out, '--test-build'], { stdio: 'inherit' });
    builtBinary = out;
  }
  return builtBinary;
}

export interface StartOptions {
  token?: string | null;
  origin?: string | null;
  args?: string[];
  /** One line per request on standard output. */
  logRequests?: boolean;
  /** Fills QUELDA_DATA_DIR before the process starts, as an earlier run would have left it. */
  prepareDataDir?: (dataDir: string) => void;
}

/** A fetch answer whose JSON the tests read without declaring its type first. */
export type TestResponse = Omit<Response, 'json'> & { json(): Promise<any> };

export interface RunningBackend {
  url: string;
  port: number;
  token: string | null;
  pid: number;
  /** QUELDA_DATA_DIR of the process: a fresh folder per start. */
  dataDir: string;
  stdout: string[];
  stderr: string[];
  /** Resolves with the first standard-output line (past or future) that passes the test. */
  waitForOutput: (test: (line: string) => boolean, limitMs?: number) => Promise<string>;
  api: (method: string, path: string, init?: ApiInit) => Promise<TestResponse>;
  json: <T = any>(method: string, path: string, init?: ApiInit) => Promise<T>;
  stop: () => Promise<void>;
}

export interface ApiInit {
  body?: unknown;
  rawBody?: string | FormData;
  headers?: Record<string, string>;
  /** Overrides the backend's token for this request; null sends no token. */
  token?: string | null;
}

const START_LIMIT_MS = 15_000;

/** Starts the real executable on a free port and waits for the line that says it listens. */
export async function startBackend(options: StartOptions = {}): Promise<RunningBackend> {
  const token = options.token === undefined ? 'test-token-0123' : options.token;
  const home = mkdtempSync(join(tmpdir(), 'quelda-standin-home-'));
  const dataDir = join(home, '.quelda');
  options.prepareDataDir?.(dataDir);
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: home, QUELDA_DATA_DIR: dataDir };
  delete env.QUELDA_API_TOKEN;
  delete env.QUELDA_FRONTEND_ORIGIN;
  if (token) env.QUELDA_API_TOKEN = token;
  if (options.origin) env.QUELDA_FRONTEND_ORIGIN = options.origin;
  if (options.logRequests) env.QUELDA_STANDIN_LOG_REQUESTS = '1';
  else delete env.QUELDA_STANDIN_LOG_REQUESTS;
  const child = spawn(backendBinary(), ['serve', '--host', '127.0.0.1', '--port', '0', ...(options.args ?? [])], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const stdout: string[] = [];
  const stderr: string[] = [];
  const lines = new EventEmitter();
  createInterface({ input: child.stderr! }).on('line', (line) => stderr.push(line));
  const port = await listeningPort(child, stdout, lines);
  const url = `http://127.0.0.1:${port}`;
  const api = (method: string, path: string, init: ApiInit = {}) => request(url, token, method, path, init);
  return {
    url,
    port,
    token,
    pid: child.pid!,
    dataDir,
    stdout,
    stderr,
    waitForOutput: (test, limitMs = 5_000) => waitForLine(stdout, lines, test, limitMs),
    api,
    json: async (method, path, init) => {
      const response = await api(method, path, init);
      const body = await response.json();
      if (!response.ok) throw new Error(`${method} ${path} gave ${response.status}: ${JSON.stringify(body)}`);
      return body as never;
    },
    stop: async () => {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(home, { recursive: true, force: true });
    },
  };
}

async function waitForLine(seen: string[], lines: EventEmitter, test: (line: string) => boolean, limitMs: number): Promise<string> {
  const signal = AbortSignal.timeout(limitMs);
  const earlier = seen.find(test);
  if (earlier !== undefined) return earlier;
  for (;;) {
    const [line] = (await once(lines, 'line', { signal })) as [string];
    if (test(line)) return line;
  }
}

function listeningPort(child: ChildProcess, stdout: string[], lines: EventEmitter): Promise<number> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the backend did not report listening in time')), START_LIMIT_MS);
    child.once('exit', (code) => reject(new Error(`the backend exited with ${code} before listening`)));
    createInterface({ input: child.stdout! }).on('line', (line) => {
      stdout.push(line);
      lines.emit('line', line);
      const match = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(line);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
  });
}

function request(url: string, token: string | null, method: string, path: string, init: ApiInit): Promise<TestResponse> {
  const headers: Record<string, string> = {};
  const useToken = init.token === undefined ? token : init.token;
  if (useToken) headers['X-Quelda-Token'] = useToken;
  let body: string | FormData | undefined = init.rawBody;
  if (init.body !== undefined) {
    headers['Content-Type'] = 'application/json';
    body = JSON.stringify(init.body);
  }
  return fetch(`${url}/api${path}`, { method, headers: { ...headers, ...init.headers }, body });
}

export interface SseEvent {
  event: string;
  data: any;
}

/** Reads a whole event stream, split into events the way the front end splits them. */
export async function readEvents(response: TestResponse, onEvent?: (event: SseEvent) => void): Promise<SseEvent[]> {
  const events: SseEvent[] = [];
  const decoder = new TextDecoder();
  let buffer = '';
  for await (const chunk of response.body as unknown as AsyncIterable<Uint8Array>) {
    buffer += decoder.decode(chunk, { stream: true }).replace(/\r\n/g, '\n');
    let cut: number;
    while ((cut = buffer.indexOf('\n\n')) >= 0) {
      const block = buffer.slice(0, cut);
      buffer = buffer.slice(cut + 2);
      const event = parseBlock(block);
      if (event) {
        events.push(event);
        onEvent?.(event);
      }
    }
  }
  return events;
}

function parseBlock(block: string): SseEvent | null {
  let name = 'message';
  const data: string[] = [];
  for (const line of block.split('\n')) {
    if (line.startsWith('event:')) name = line.slice(6).trim();
    else if (line.startsWith('data:')) data.push(line.slice(5).trimStart());
  }
  return data.length > 0 ? { event: name, data: JSON.parse(data.join('\n')) } : null;
}

/** Runs a detection for the document and gives its events. */
export async function detect(backend: RunningBackend, documentId: string): Promise<SseEvent[]> {
  const response = await backend.api('POST', `/documents/${documentId}/detect`, { headers: { Accept: 'text/event-stream' } });
  if (!response.ok) throw new Error(`detect gave ${response.status}: ${await response.text()}`);
  return readEvents(response);
}

export async function paste(backend: RunningBackend, text: string, projectId?: string): Promise<{ id: string; text: string }> {
  return backend.json('POST', '/documents/paste', { body: { text, ...(projectId ? { project_id: projectId } : {}) } });
}

export function uploadForm(fields: Record<string, string>, file?: { name: string; type: string; content: string | Uint8Array }): FormData {
  const form = new FormData();
  if (file) form.append('file', new Blob([file.content], { type: file.type }), file.name);
  for (const [key, value] of Object.entries(fields)) form.append(key, value);
  return form;
}

/** The words pdftotext finds in a PDF, with their right edges, and the width of the first page. */
export function pdfWords(pdf: Buffer): { text: string; rightEdges: number[]; pageWidth: number } {
  const dir = mkdtempSync(join(tmpdir(), 'quelda-pdf-'));
  try {
    writeFileSync(join(dir, 'in.pdf'), pdf);
    const html = execFileSync('pdftotext', ['-bbox', '-enc', 'UTF-8', join(dir, 'in.pdf'), '-'], { encoding: 'utf8' });
    const words = [...html.matchAll(/<word xMin="[\d.]+" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)<\/word>/g)];
    const unescape = (w: string) => w.replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
    return {
      text: words.map((w) => unescape(w[2]!)).join(''),
      rightEdges: words.map((w) => Number(w[1])),
      pageWidth: Number(/<page width="([\d.]+)"/.exec(html)?.[1]),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
