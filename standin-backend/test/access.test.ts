import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { request as httpRequest } from 'node:http';
import { connect } from 'node:net';
import { after, before, describe, test } from 'node:test';
import { paste, type RunningBackend, startBackend } from './harness.ts';

const ORIGIN = 'http://localhost:43210';

/** A raw request, for headers that fetch will not let a caller set (Host). */
function rawGet(port: number, path: string, headers: Record<string, string>): Promise<{ status: number; body: string }> {
  return new Promise((resolve, reject) => {
    const req = httpRequest({ host: '127.0.0.1', port, path, headers }, (res) => {
      let body = '';
      res.on('data', (chunk) => (body += chunk));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

describe('the program', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend({ origin: ORIGIN });
  });
  after(() => backend.stop());

  test('runs as a process the system lists as quelda-backend', () => {
    assert.equal(readFileSync(`/proc/${backend.pid}/comm`, 'utf8').trim(), 'quelda-backend');
  });

  test('listens on the given loopback address only', async () => {
    const refused = await new Promise<boolean>((resolve) => {
      const socket = connect({ host: '::1', port: backend.port });
      socket.on('connect', () => {
        socket.destroy();
        resolve(false);
      });
      socket.on('error', () => resolve(true));
    });
    assert.ok(refused);
  });

  test('logs requests on standard output without the token only when asked to', async () => {
    const logging = await startBackend({ logRequests: true });
    await logging.api('GET', '/projects');
    await logging.waitForOutput((line) => line.includes('GET /api/projects 200'));
    assert.ok(!logging.stdout.join('\n').includes(logging.token!));
    await logging.stop();

    // Everything the quiet one printed is in by the time it says it stops.
    await backend.api('GET', '/projects');
    await backend.stop();
    await backend.waitForOutput((line) => line.includes('stopping on SIGTERM'));
    assert.ok(!backend.stdout.some((line) => line.includes('GET /api/projects')), backend.stdout.join('\n'));
  });
});

describe('the token rule', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend({ origin: ORIGIN });
  });
  after(() => backend.stop());

  test('health and readiness answer without a token', async () => {
    for (const path of ['/health', '/readiness']) {
      const response = await backend.api('GET', path, { token: null });
      assert.equal(response.status, 200, path);
    }
  });

  for (const [name, token] of [
    ['no token', null],
    ['an empty token', ''],
    ['a wrong token', 'test-token-0124'],
    ['a prefix of the token', 'test-token-012'],
  ] as const) {
    test(`${name} gets 401 with detail and error_code`, async () => {
      const response = await backend.api('GET', '/projects', token === null ? { token: null } : { headers: { 'X-Quelda-Token': token } });
      assert.equal(response.status, 401);
      const body = await response.json();
      assert.equal(body.error_code, 'UNAUTHORIZED');
      assert.equal(typeof body.detail, 'string');
    });
  }

  test('the exact token is let through', async () => {
    assert.equal((await backend.api('GET', '/projects')).status, 200);
  });
});

describe('cross-origin access', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend({ origin: ORIGIN });
  });
  after(() => backend.stop());

  test('every /api answer grants the front-end origin, errors and health included', async () => {
    const answers = [
      await backend.api('GET', '/health', { token: null, headers: { Origin: ORIGIN } }),
      await backend.api('GET', '/projects', { headers: { Origin: ORIGIN } }),
      await backend.api('GET', '/projects', { token: null, headers: { Origin: ORIGIN } }),
      await backend.api('GET', '/documents/nope', { headers: { Origin: ORIGIN } }),
    ];
    for (const response of answers) {
      assert.equal(response.headers.get('access-control-allow-origin'), ORIGIN, `status ${response.status}`);
      assert.match(response.headers.get('access-control-expose-headers') ?? '', /X-Quelda-Layout-Adjusted.*X-Quelda-Redacted-Scan.*X-Quelda-Attachments-Replaced.*X-Quelda-Interactive-Removed/);
    }
  });

  test('the preflight allows the token header, the content type and the methods used, without a token', async () => {
    const response = await backend.api('OPTIONS', '/documents/x/detections/y', {
      token: null,
      headers: { Origin: ORIGIN, 'Access-Control-Request-Method': 'PATCH', 'Access-Control-Request-Headers': 'x-quelda-token, content-type' },
    });
    assert.equal(response.status, 204);
    assert.equal(response.headers.get('access-control-allow-origin'), ORIGIN);
    const allowed = (response.headers.get('access-control-allow-headers') ?? '').toLowerCase();
    assert.ok(allowed.includes('x-quelda-token') && allowed.includes('content-type'));
    const methods = response.headers.get('access-control-allow-methods') ?? '';
    for (const method of ['GET', 'POST', 'PUT', 'PATCH', 'DELETE']) assert.ok(methods.includes(method), method);
  });

  test('a request from another origin is refused even with the token', async () => {
    const response = await backend.api('POST', '/documents/paste', { body: { text: 'hello' }, headers: { Origin: 'http://evil.example' } });
    assert.equal(response.status, 403);
    assert.equal((await response.json()).error_code, 'FORBIDDEN_ORIGIN');
  });

  test('a request addressed to a name other than the loopback host is refused', async () => {
    const answer = await rawGet(backend.port, '/api/health', { Host: `rebind.example:${backend.port}` });
    assert.equal(answer.status, 403);
    assert.equal(JSON.parse(answer.body).error_code, 'FORBIDDEN_HOST');
  });
});

describe('bad input', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  test('a body that is not JSON gets 400 INVALID_JSON and the server stays up', async () => {
    const response = await backend.api('POST', '/documents/paste', { rawBody: '{"text": ', headers: { 'Content-Type': 'application/json' } });
    assert.equal(response.status, 400);
    assert.equal((await response.json()).error_code, 'INVALID_JSON');
    assert.equal((await backend.api('GET', '/health')).status, 200);
  });

  test('JSON of the wrong shape gets 422 with detail and error_code', async () => {
    for (const body of [[1, 2], { text: 5 }, { text: '   ' }, { text: 'x', project_id: 7 }]) {
      const response = await backend.api('POST', '/documents/paste', { body });
      assert.equal(response.status, 422, JSON.stringify(body));
      const answer = await response.json();
      assert.ok(answer.detail && answer.error_code, JSON.stringify(answer));
    }
  });

  test('unknown ids get 404 with the code of their kind', async () => {
    const doc = await paste(backend, 'Anna Schmidt');
    const cases: Array<[string, string, string, unknown?]> = [
      ['GET', '/documents/missing', 'DOCUMENT_NOT_FOUND'],
      ['POST', '/documents/missing/detect', 'DOCUMENT_NOT_FOUND'],
      ['PATCH', `/documents/${doc.id}/detections/local-1`, 'DETECTION_NOT_FOUND', { status: 'confirmed' }],
      ['GET', '/projects/missing', 'PROJECT_NOT_FOUND'],
      ['POST', '/documents/paste', 'PROJECT_NOT_FOUND', { text: 'x', project_id: 'missing' }],
      ['PATCH', '/rules/missing', 'RULE_NOT_FOUND', { enabled: false }],
      ['DELETE', '/profiles/missing', 'PROFILE_NOT_FOUND'],
      ['GET', '/projects/default/mapping', 'MAPPING_NOT_FOUND'],
      ['GET', '/projects/default/mapping/destruction-certificate?lang=en', 'DESTRUCTION_RECORD_NOT_FOUND'],
      ['GET', '/no/such/endpoint', 'NOT_FOUND'],
    ];
    for (const [method, path, code, body] of cases) {
      const response = await backend.api(method, path, body === undefined ? {} : { body });
      assert.equal(response.status, 404, `${method} ${path}`);
      assert.equal((await response.json()).error_code, code, `${method} ${path}`);
    }
  });

  test('requests cut off in the middle of their body leave the server up', async () => {
    const partial: Array<[string, string, string]> = [
      ['/api/documents/upload', 'multipart/form-data; boundary=XX', '--XX\r\nContent-Disposition: form-data; name="file"; filename="a.txt"\r\nContent-Type: text/plain\r\n\r\nhello'],
      ['/api/documents/paste', 'application/json', '{"text": "hel'],
    ];
    for (const [path, type, body] of partial) {
      const socket = connect({ host: '127.0.0.1', port: backend.port });
      await new Promise((resolve) => socket.once('connect', resolve));
      const head = `POST ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Quelda-Token: ${backend.token}\r\nContent-Type: ${type}\r\nContent-Length: 100000\r\n\r\n`;
      socket.write(head + body, () => socket.destroy());
      await backend.waitForOutput((line) => line.includes(`POST ${path}: the client closed the connection`));
    }
    assert.equal((await backend.api('GET', '/health')).status, 200);
    assert.deepEqual(backend.stderr, []);
  });

  test('a known path with the wrong method gets 405', async () => {
    const response = await backend.api('PUT', '/projects');
    assert.equal(response.status, 405);
    assert.equal((await response.json()).error_code, 'METHOD_NOT_ALLOWED');
  });

  test('DELETE answers with a JSON body', async () => {
    const doc = await paste(backend, 'Some text');
    const response = await backend.api('DELETE', `/documents/${doc.id}`);
    assert.equal(response.status, 200);
    assert.equal(typeof (await response.json()), 'object');
  });
});

describe('browser mode', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend({ token: null });
  });
  after(() => backend.stop());

  test('without a configured token no token is required and no origin is granted', async () => {
    const response = await backend.api('GET', '/projects');
    assert.equal(response.status, 200);
    assert.equal(response.headers.get('access-control-allow-origin'), null);
  });

  test('the page of the same origin may write', async () => {
    const response = await backend.api('POST', '/documents/paste', { body: { text: 'hello' }, headers: { Origin: backend.url } });
    assert.equal(response.status, 200);
  });
});

describe('browser mode with the front end', () => {
  let backend: RunningBackend;
  let site: string;
  before(async () => {
    site = mkdtempSync(join(tmpdir(), 'quelda-site-'));
    mkdirSync(join(site, 'assets'));
    writeFileSync(join(site, 'index.html'), '<!doctype html><title>Quelda</title>');
    writeFileSync(join(site, 'assets', 'app.js'), 'console.log(1);');
    backend = await startBackend({ token: null, args: ['--frontend-dir', site] });
  });
  after(async () => {
    await backend.stop();
    rmSync(site, { recursive: true, force: true });
  });

  test('serves the front end at / on the same origin as the API', async () => {
    const cases: Array<[string, number, string]> = [
      ['/', 200, '<!doctype html><title>Quelda</title>'],
      ['/assets/app.js', 200, 'console.log(1);'],
      ['/settings/deep/link', 200, '<!doctype html><title>Quelda</title>'],
      ['/../../etc/passwd', 200, '<!doctype html><title>Quelda</title>'],
      ['/%2e%2e/%2e%2e/etc/passwd', 200, '<!doctype html><title>Quelda</title>'],
    ];
    for (const [path, status, body] of cases) {
      const response = await fetch(`${backend.url}${path}`);
      assert.equal(response.status, status, path);
      assert.equal(await response.text(), body, path);
    }
    assert.match((await fetch(`${backend.url}/assets/app.js`)).headers.get('content-type') ?? '', /javascript/);
    assert.equal((await backend.api('GET', '/projects')).status, 200);
    assert.equal((await backend.api('GET', '/nothing/here')).status, 404);
  });
});
