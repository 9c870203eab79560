import { randomUUID } from 'node:crypto';
import type { DetectionProfile } from '../../../frontend/src/lib/api/types.ts';
import type { Backend } from '../backend.ts';
import { prepareRules } from '../detect/rule-threads.ts';
import { readJsonObject } from '../http/body.ts';
import { conflict, invalid, notFound } from '../http/errors.ts';
import { oneOf, optionalStringList, requiredNumber, requiredString } from '../http/fields.ts';
import { sendJson } from '../http/respond.ts';
import type { Router } from '../http/router.ts';
import { isPiiType } from '../pii.ts';
import type { Store } from '../state.ts';

const MAX_NAME = 80;
const LANGUAGES = ['de', 'en', 'both'] as const;
const DEPTHS = ['thorough', 'fast'] as const;

type Setup = Omit<DetectionProfile, 'id' | 'name' | 'rule_ids'>;

function profileName(body: Record<string, unknown>): string {
  const name = requiredString(body, 'name').trim();
  if (name === '' || name.length > MAX_NAME) throw invalid(`name must hold 1 to ${MAX_NAME} characters.`);
  return name;
}

function setupOf(body: Record<string, unknown>): Setup {
  const types = optionalStringList(body, 'pii_types');
  if (!types || !types.every(isPiiType)) throw invalid('pii_types must be a list of PII types.', 'INVALID_PII_TYPE');
  return {
    pii_types: [...new Set(types)],
    threshold: requiredNumber(body, 'threshold', 0, 1),
    detection_language: oneOf(requiredString(body, 'detection_language'), LANGUAGES, 'detection_language')!,
    detection_depth: oneOf(requiredString(body, 'detection_depth'), DEPTHS, 'detection_depth')!,
  };
}

function ruleIdsOf(body: Record<string, unknown>): string[] {
  return [...new Set(optionalStringList(body, 'rule_ids') ?? [])];
}

function checkNameFree(store: Store, name: string, except?: string): void {
  const taken = [...store.profiles.values()].some((p) => p.id !== except && p.name.toLocaleLowerCase() === name.toLocaleLowerCase());
  if (taken) throw conflict('A profile with this name already exists.', 'PROFILE_NAME_EXISTS');
}

function requireProfile(store: Store, id: string): DetectionProfile {
  const profile = store.profiles.get(id);
  if (!profile) throw notFound('The profile does not exist.', 'PROFILE_NOT_FOUND');
  return profile;
}

/** Stores the setup as the four detection settings. */
function applySetup(store: Store, setup: Setup): void {
  store.settings.default_pii_types = [...setup.pii_types];
  store.settings.default_threshold = String(setup.threshold);
  store.settings.detection_language = setup.detection_language;
  store.settings.detection_depth = setup.detection_depth;
}

export function profileRoutes(router: Router, backend: Backend): void {
  const { store } = backend;

  router.add('GET', '/profiles', ({ res }) => {
    sendJson(res, 200, { profiles: [...store.profiles.values()] });
  });

  router.add('POST', '/profiles', async ({ req, res }) => {
    const body = await readJsonObject(req);
    const profile: DetectionProfile = { id: randomUUID(), name: profileName(body), ...setupOf(body), rule_ids: ruleIdsOf(body) };
    checkNameFree(store, profile.name);
    store.profiles.set(profile.id, profile);
    store.log.append('profile_created', { details: { types: profile.pii_types.length, rules: profile.rule_ids.length } });
    sendJson(res, 200, profile);
  });

  // Either a rename (name alone) or a full update with all six fields.
  router.add('PATCH', '/profiles/:id', async ({ req, res, params }) => {
    const body = await readJsonObject(req);
    const profile = requireProfile(store, params.id!);
    const name = body.name === undefined ? profile.name : profileName(body);
    const fullUpdate = Object.keys(body).some((k) => k !== 'name');
    const changed: DetectionProfile = fullUpdate ? { ...profile, name, ...setupOf(body), rule_ids: ruleIdsOf(body) } : { ...profile, name };
    checkNameFree(store, changed.name, profile.id);
    Object.assign(profile, changed);
    store.log.append('profile_updated', { details: { renamed_only: !fullUpdate } });
    sendJson(res, 200, profile);
  });

  router.add('DELETE', '/profiles/:id', ({ res, params }) => {
    const profile = requireProfile(store, params.id!);
    store.profiles.delete(profile.id);
    store.log.append('profile_deleted');
    sendJson(res, 200, { deleted: true, id: profile.id });
  });

  router.add('POST', '/profiles/:id/apply', ({ res, params }) => {
    const profile = requireProfile(store, params.id!);
    applySetup(store, profile);
    const wanted = new Set(profile.rule_ids);
    for (const rule of store.rules.values()) rule.enabled = wanted.has(rule.id);
    prepareRules(store.rules.values());
    const missing = profile.rule_ids.filter((id) => !store.rules.has(id));
    store.log.append('profile_applied', { details: { rules_enabled: wanted.size - missing.length, rules_missing: missing.length } });
    sendJson(res, 200, { missing_rule_ids: missing });
  });

  router.add('POST', '/profiles/apply-preset', async ({ req, res }) => {
    const setup = setupOf(await readJsonObject(req));
    applySetup(store, setup);
    const switchedOff = [...store.rules.values()].filter((r) => r.enabled);
    for (const rule of switchedOff) rule.enabled = false;
    store.log.append('profile_applied', { details: { preset: true, rules_disabled: switchedOff.length } });
    sendJson(res, 200, { rules_disabled: switchedOff.length });
  });
}
