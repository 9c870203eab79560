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

/** Simulates fetching one model: progress in even steps, then "complete"; false when the client left. */
async function download(model: ModelState, stream: EventStream, stepMs: number): Promise<boolean> {
  const total = model.size_mb * 1_000_000;
  for (let step = 0; step <= STEPS_PER_MODEL; step++) {
    if (!stream.isOpen) return false;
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
  return true;
}

export function modelRoutes(router: Router, backend: Backend): void {
  const { store, options } = backend;

  router.add('GET', '/models/status', ({ res }) => {
    sendJson(res, 200, status(store.models));
  });

  router.add('POST', '/models/download', async ({ res }) => {
    const stream = new EventStream(res);
    for (const model of store.models.filter((m) => !m.downloaded)) {
      if (!(await download(model, stream, options.downloadStepMs))) return;
    }
    stream.send('complete', { failed: 0 });
    stream.end();
  });
}
