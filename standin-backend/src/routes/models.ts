import type { ModelsStatus } from '../../../frontend/src/lib/api/types.ts';
import type { Backend } from '../backend.ts';
import { EventStream, sendJson } from '../http/respond.ts';
import type { Router } from '../http/router.ts';
import type { ModelState } from '../state.ts';

const STEPS_PER_MODEL = 10;

function status(models: ModelState[]): ModelsStatus {
  return {
    models: Object.fromEntries(models.map((m) => [m.name, { downloaded: m.downloaded, size_mb: m.size_mb, model_type: m.model_type }])),
    total_download_mb: models.filter((m) => !m.downloaded).reduce((sum, m) => sum + m.size_mb, 0),
  };
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

type Outcome = 'complete' | 'failed' | 'left';

/** Simulates fetching one model: progress in even steps, then "complete" (or a failure halfway, when asked to fail). */
async function download(model: ModelState, stream: EventStream, stepMs: number, fail: boolean): Promise<Outcome> {
  const total = model.size_mb * 1_000_000;
  for (let step = 0; step <= STEPS_PER_MODEL; step++) {
    if (!stream.isOpen) return 'left';
    if (fail && step === STEPS_PER_MODEL / 2) {
      stream.send('model_error', { model_name: model.name, message: 'Simulated network failure' });
      return 'failed';
    }
    const done = step === STEPS_PER_MODEL;
    const downloaded = Math.round((total * step) / STEPS_PER_MODEL);
    stream.send('model_progress', {
      model_name: model.name,
      downloaded_bytes: downloaded,
      total_bytes: total,
      status: done ? 'complete' : 'downloading',
      percentage: Math.round((100 * step) / STEPS_PER_MODEL),
      message: done ? 'Downloaded' : 'Downloading',
    });
    if (!done) await pause(stepMs);
  }
  model.downloaded = true;
  return 'complete';
}

export function modelRoutes(router: Router, backend: Backend): void {
  const { store, options } = backend;

  router.add('GET', '/models/status', ({ res }) => {
    sendJson(res, 200, status(store.models));
  });

  // The model asked to fail does so once per run of the program: on the first attempt that runs to
  // its end. An attempt cancelled after the failure leaves it to the next one, so a client that
  // cancels late still meets the failure once.
  let failurePending = options.failModelDownload !== null;
  router.add('POST', '/models/download', async ({ res }) => {
    const stream = new EventStream(res);
    let failed = 0;
    for (const model of store.models.filter((m) => !m.downloaded)) {
      const fail = failurePending && model.name === options.failModelDownload;
      const outcome = await download(model, stream, options.downloadStepMs, fail);
      if (outcome === 'left') return;
      if (outcome === 'failed') failed += 1;
    }
    if (failed > 0) failurePending = false;
    stream.send('complete', { failed });
    stream.end();
  });
}
