import type { Backend, Logger } from '../backend.ts';
import { removeHostReports } from '../crash-folder.ts';
import { readJsonObject } from '../http/body.ts';
import { conflict, invalid } from '../http/errors.ts';
import { requiredString } from '../http/fields.ts';
import { sendJson } from '../http/respond.ts';
import type { Router } from '../http/router.ts';
import { addDefaultProject, hasStoredData, type Store } from '../state.ts';

const KEY_BYTES = 32;

function parseKey(text: string): Buffer {
  const trimmed = text.trim();
  const key = /^[A-Za-z0-9+/]+={0,2}$/.test(trimmed) ? Buffer.from(trimmed, 'base64') : Buffer.alloc(0);
  if (key.length !== KEY_BYTES) throw invalid('That is not an encryption key.', 'INVALID_ENCRYPTION_KEY');
  return key;
}

/**
 * Everything the delete-all confirmation names goes, and the detection profiles with the rules they
 * point at (they name clients too), and the shell's waiting crash reports; settings and the key stay.
 */
function deleteAllData(store: Store, logger: Logger): void {
  for (const run of store.runs.values()) run.abort();
  store.documents.clear();
  store.projects.clear();
  addDefaultProject(store);
  store.rules.clear();
  store.profiles.clear();
  store.destructions.length = 0;
  store.crashQueue.length = 0;
  removeHostReports(logger);
  store.log.clear();
  store.log.append('delete_all_data');
}

export function securityRoutes(router: Router, backend: Backend): void {
  const { store } = backend;

  router.add('GET', '/security/status', ({ res }) => {
    sendJson(res, 200, { has_key: true, key_recovery_needed: false });
  });

  router.add('GET', '/security/key', ({ res }) => {
    sendJson(res, 200, { key_base64: store.key.toString('base64') });
  });

  // Stored data stays readable only with the key it was written with, so a different key is refused while data exists.
  router.add('POST', '/security/key', async ({ req, res }) => {
    const key = parseKey(requiredString(await readJsonObject(req), 'key_base64'));
    if (!key.equals(store.key) && hasStoredData(store)) {
      throw conflict('This key does not match the data already on this machine.', 'KEY_MISMATCH');
    }
    if (!key.equals(store.key)) {
      store.log.changeKey(() => {
        store.key = key;
      });
      store.log.append('key_restored');
    }
    sendJson(res, 200, { restored: true });
  });

  router.add('POST', '/security/delete-all-data', ({ res }) => {
    deleteAllData(store, backend.logger);
    sendJson(res, 200, { deleted: true });
  });
}
