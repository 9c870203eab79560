import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { homedir } from 'node:os';
import { join } from 'node:path';
import type { Backend } from '../backend.ts';
import { readJsonObject } from '../http/body.ts';
import { sendJson } from '../http/respond.ts';
import type { Router } from '../http/router.ts';
import { applySetting, parseSettingChange, settingsRecord } from '../settings.ts';

/** The crash-reports folder, where the shell looks for the ".enabled" marker before it writes a report. */
function crashReportsFolder(): string {
  const dataDir = process.env.QUELDA_DATA_DIR;
  return dataDir ? join(dataDir, 'crash-reports') : join(homedir(), '.quelda', 'crash-reports');
}

function syncCrashMarker(backend: Backend, enabled: boolean): void {
  const marker = join(crashReportsFolder(), '.enabled');
  try {
    if (enabled) {
      // Crash reports may quote document text: the folder is the user's alone.
      mkdirSync(crashReportsFolder(), { recursive: true, mode: 0o700 });
      writeFileSync(marker, '');
    } else {
      rmSync(marker, { force: true });
    }
  } catch (error) {
    backend.logger.error(`could not update the crash-report marker: ${error instanceof Error ? error.message : String(error)}`);
  }
}

export function settingsRoutes(router: Router, backend: Backend): void {
  const { store } = backend;

  router.add('GET', '/settings', ({ res }) => {
    sendJson(res, 200, settingsRecord(store.settings));
  });

  router.add('PUT', '/settings', async ({ req, res }) => {
    const change = parseSettingChange(await readJsonObject(req));
    const before = store.settings[change.key];
    applySetting(store.settings, change);
    if (change.key === 'crash_reporting_enabled' && change.value !== before) {
      const enabled = change.value === 'true';
      // Switching off drops the reports still waiting.
      if (!enabled) store.crashQueue.length = 0;
      syncCrashMarker(backend, enabled);
      store.log.append(enabled ? 'crash_reporting_enabled' : 'crash_reporting_disabled');
    }
    sendJson(res, 200, settingsRecord(store.settings));
  });
}
