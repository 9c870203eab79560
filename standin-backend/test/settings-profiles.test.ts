import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { type RunningBackend, startBackend } from './harness.ts';

const ALL_TYPES = ['PERSON', 'EMAIL', 'PHONE', 'IBAN', 'BANK_ACCOUNT', 'CREDIT_CARD', 'TAX_ID', 'SSN', 'ID_CARD', 'IP_ADDRESS', 'DATE', 'ADDRESS', 'ORGANIZATION', 'LOCATION', 'URL', 'CASE_NUMBER', 'LICENSE_PLATE', 'VAT_ID', 'COMPANY_REG', 'VIN', 'OTHER'];

describe('settings', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  test('the record holds every key in its wire form', async () => {
    const settings = await backend.json('GET', '/settings');
    const texts = ['ui_language', 'detection_language', 'default_threshold', 'compute_profile_override', 'onboarding_completed', 'roundtrip_guide_completed', 'key_backup_done', 'detection_depth', 'crash_reporting_enabled', 'crash_hint_shown', 'detected_profile'];
    for (const key of texts) assert.equal(typeof settings[key], 'string', key);
    assert.deepEqual(settings.default_pii_types, ALL_TYPES);
    assert.equal(typeof settings.system_ram_gb, 'number');
    assert.equal(settings.gpu_available, false);
    assert.equal(settings.crash_reporting_available, true);
    assert.equal(settings.default_threshold, '0.5');
  });

  test('each writable key is stored from a one-key update and the whole record comes back', async () => {
    const changes: Array<[string, unknown]> = [
      ['ui_language', 'de'],
      ['detection_language', 'en'],
      ['detection_depth', 'fast'],
      ['default_threshold', '0.75'],
      ['default_pii_types', ['EMAIL', 'PERSON']],
      ['compute_profile_override', 'performance'],
      ['onboarding_completed', 'true'],
      ['roundtrip_guide_completed', 'true'],
      ['key_backup_done', 'true'],
      ['crash_hint_shown', 'true'],
      ['crash_reporting_enabled', 'true'],
      ['compute_profile_override', ''],
    ];
    for (const [key, value] of changes) {
      const record = await backend.json('PUT', '/settings', { body: { [key]: value } });
      assert.deepEqual(record[key], value, key);
      assert.equal(record.crash_reporting_available, true);
    }
    assert.equal((await backend.json('GET', '/settings')).default_threshold, '0.75');
  });

  test('wrong values, read-only keys and several keys at once are refused with 422', async () => {
    const bad = [
      { ui_language: 'fr' },
      { default_threshold: 'half' },
      { default_threshold: '1.5' },
      { default_threshold: 0.5 },
      { default_pii_types: ['PERSON', 'NAME'] },
      { onboarding_completed: true },
      { gpu_available: true },
      { unknown_key: 'x' },
      { ui_language: 'en', detection_depth: 'fast' },
      {},
    ];
    for (const body of bad) {
      const response = await backend.api('PUT', '/settings', { body });
      assert.equal(response.status, 422, JSON.stringify(body));
      assert.ok((await response.json()).error_code);
    }
  });
});

describe('profiles and presets', () => {
  let backend: RunningBackend;
  before(async () => {
    backend = await startBackend();
  });
  after(() => backend.stop());

  const setup = { pii_types: ['PERSON', 'EMAIL'], threshold: 0.65, detection_language: 'de', detection_depth: 'fast' };

  async function newRule(term: string) {
    return backend.json('POST', '/rules', { body: { term, kind: 'never_flag', pii_type: null, case_sensitive: false, whole_word: true, rule_type: 'term', label: null } });
  }

  test('applying a profile sets the four settings and enables exactly its existing rules', async () => {
    const kept = await newRule('Kept Rule');
    const other = await newRule('Other Rule');
    const gone = await newRule('Gone Rule');
    const profile = await backend.json('POST', '/profiles', { body: { name: 'Legal Work', ...setup, rule_ids: [kept.id, gone.id] } });
    await backend.json('DELETE', `/rules/${gone.id}`);
    const answer = await backend.json('POST', `/profiles/${profile.id}/apply`);
    assert.deepEqual(answer.missing_rule_ids, [gone.id]);
    const settings = await backend.json('GET', '/settings');
    assert.deepEqual([settings.default_pii_types, Number(settings.default_threshold), settings.detection_language, settings.detection_depth], [setup.pii_types, setup.threshold, 'de', 'fast']);
    const rules = (await backend.json('GET', '/rules')).rules;
    assert.deepEqual(rules.filter((r: any) => r.enabled).map((r: any) => r.id), [kept.id]);
    assert.ok(rules.some((r: any) => r.id === other.id && !r.enabled));
  });

  test('a duplicate profile name is a 409, on create and on rename', async () => {
    const first = await backend.json('POST', '/profiles', { body: { name: 'Medical Work', ...setup, rule_ids: [] } });
    const duplicate = await backend.api('POST', '/profiles', { body: { name: 'medical work', ...setup, rule_ids: [] } });
    assert.equal(duplicate.status, 409);
    const second = await backend.json('POST', '/profiles', { body: { name: 'HR Work', ...setup, rule_ids: [] } });
    assert.equal((await backend.api('PATCH', `/profiles/${second.id}`, { body: { name: 'Medical Work' } })).status, 409);
    await backend.json('PATCH', `/profiles/${first.id}`, { body: { name: 'Medical Cases' } });
    const updated = await backend.json('PATCH', `/profiles/${second.id}`, { body: { name: 'HR Work', ...setup, threshold: 0.9, rule_ids: [] } });
    assert.equal(updated.threshold, 0.9);
    const names = (await backend.json('GET', '/profiles')).profiles.map((p: any) => p.name);
    assert.deepEqual(names, ['Legal Work', 'Medical Cases', 'HR Work']);
  });

  test('applying a preset stores its values and switches every rule off', async () => {
    await newRule('Preset Rule');
    const enabledBefore = (await backend.json('GET', '/rules')).rules.filter((r: any) => r.enabled).length;
    const preset = { pii_types: ['PERSON', 'ORGANIZATION', 'ADDRESS'], threshold: 0.5, detection_language: 'both', detection_depth: 'thorough' };
    const answer = await backend.json('POST', '/profiles/apply-preset', { body: preset });
    assert.equal(answer.rules_disabled, enabledBefore);
    assert.ok((await backend.json('GET', '/rules')).rules.every((r: any) => !r.enabled));
    const settings = await backend.json('GET', '/settings');
    assert.deepEqual(settings.default_pii_types, preset.pii_types);
    assert.equal(settings.default_threshold, '0.5');
  });

  test('invalid profiles are refused with 422', async () => {
    for (const body of [{ ...setup, rule_ids: [] }, { name: 'X', ...setup, threshold: 2 }, { name: 'X', ...setup, pii_types: ['NAME'] }, { name: 'y'.repeat(81), ...setup }]) {
      assert.equal((await backend.api('POST', '/profiles', { body })).status, 422, JSON.stringify(body));
    }
  });
});
