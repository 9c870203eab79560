import type { Backend } from '../backend.ts';
import { removeHostReports, syncCrashMarker } from '../crash-folder.ts';
import { readJsonObject } from '../http/body.ts';
import { sendJson } from '../http/respond.ts';
import type { Router } from '../http/router.ts';
import { applySetting, parseSettingChange, settingsRecord } from '../settings.ts';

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
      syncCrashMarker(backend.logger, enabled);
      // Switching off deletes the reports still waiting, the front end's and the shell's.
      if (!enabled) {
        store.crashQueue.length = 0;
        removeHostReports(backend.logger);
      }
      store.log.append(enabled ? 'crash_reporting_enabled' : 'crash_reporting_disabled');
    }
    sendJson(res, 200, settingsRecord(store.settings));
  });
}
