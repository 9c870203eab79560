import { arch, platform } from 'node:os';
import type { CrashFrame, FrontendCrashReport } from '../../../frontend/src/lib/api/types.ts';
import type { Backend } from '../backend.ts';
import { hostReportFiles } from '../crash-folder.ts';
import { readJsonObject } from '../http/body.ts';
import { invalid } from '../http/errors.ts';
import { sendJson } from '../http/respond.ts';
import type { Router } from '../http/router.ts';

const MAX_QUEUED = 50;
const MAX_FRAMES = 40;
const APP_VERSION = '1.0.3';

function textOf(value: unknown, max: number, key: string): string {
  if (typeof value !== 'string' || value.length > max) throw invalid(`${key} must be text of at most ${max} characters.`);
  return value;
}

/** Keeps exactly the content-free fields of a front-end report and refuses anything else. */
function frontendReport(body: Record<string, unknown>): FrontendCrashReport {
  const frames = body.frames;
  if (!Array.isArray(frames) || frames.length > MAX_FRAMES) throw invalid(`frames must be a list of at most ${MAX_FRAMES} frames.`);
  return {
    error_type: textOf(body.error_type, 128, 'error_type'),
    frames: frames.map((frame: unknown): CrashFrame => {
      const f = (frame ?? {}) as Record<string, unknown>;
      if (typeof f.line !== 'number' || !Number.isInteger(f.line) || f.line < 0) throw invalid('A frame line must be a whole number.');
      return { file: textOf(f.file, 256, 'file'), line: f.line, function: textOf(f.function, 128, 'function') };
    }),
  };
}

function sample(source: string, errorType: string, frames: CrashFrame[], context: Record<string, unknown>) {
  return {
    schema: 'quelda-crash-report/1',
    source,
    app_version: APP_VERSION,
    os: platform(),
    arch: arch() === 'x64' ? 'x86_64' : arch(),
    created_at: Math.floor(Date.now() / 60_000) * 60,
    error_type: errorType,
    frames,
    context,
  };
}

export function crashReportRoutes(router: Router, backend: Backend): void {
  const { store } = backend;

  router.add('GET', '/crash-reports/status', ({ res }) => {
    sendJson(res, 200, { queued_count: store.crashQueue.length + hostReportFiles().length });
  });

  router.add('GET', '/crash-reports/sample', ({ res }) => {
    sendJson(res, 200, {
      samples: {
        backend: sample('backend', 'RuntimeError', [{ file: 'detection/pipeline.py', line: 214, function: 'run_stage' }], { stage: 'ner' }),
        host: sample('host', 'panic', [{ file: 'src/supervisor.cpp', line: 88, function: 'panic' }], { thread: 'main' }),
        frontend: sample('frontend', 'TypeError', [{ file: 'assets/index.js', line: 1, function: 'renderAnnotatedText' }], {}),
      },
    });
  });

  router.add('POST', '/crash-reports', async ({ req, res }) => {
    const report = frontendReport(await readJsonObject(req));
    const queued = store.settings.crash_reporting_enabled === 'true' && store.crashQueue.length < MAX_QUEUED;
    if (queued) store.crashQueue.push(report);
    sendJson(res, 200, { queued });
  });
}
