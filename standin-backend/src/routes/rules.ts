import { randomUUID } from 'node:crypto';
import type { DetectionRule, RuleImportResult } from '../../../frontend/src/lib/api/types.ts';
import type { Backend } from '../backend.ts';
import { readJsonObject, readMultipart } from '../http/body.ts';
import { conflict, invalid, notFound } from '../http/errors.ts';
import { sendDownload, sendJson } from '../http/respond.ts';
import type { Router } from '../http/router.ts';
import { PatternChecks, prepareRules } from '../detect/rule-threads.ts';
import { checkRule, MAX_RULES, type RuleDraft, type RuleInput, termKey } from '../rules.ts';
import { importRulesCsv, importTooLarge, MAX_IMPORT_BYTES, rulesToCsv } from '../rules-csv.ts';
import type { Store } from '../state.ts';

// Patterns are compiled in a rule thread, never in the handler; one rule's is quick, an import's
// 500 may take a while on a busy machine, and what is not checked by then is left out.
const RULE_CHECK_LIMIT_MS = 10_000;
const IMPORT_CHECK_LIMIT_MS = 60_000;

const RULE_FIELDS = ['term', 'kind', 'rule_type', 'pii_type', 'label', 'case_sensitive', 'whole_word', 'enabled'] as const;

function inputOf(body: Record<string, unknown>, base?: DetectionRule): RuleInput {
  const input = {} as Record<string, unknown>;
  for (const field of RULE_FIELDS) input[field] = field in body ? body[field] : base?.[field];
  return input as unknown as RuleInput;
}

const invalidRule = (problem: string) => invalid(`The rule is invalid (${problem}).`, 'INVALID_RULE');

/** The checked rule; a pattern is compiled only when it is new, not when a rule is switched on or off. */
async function validRule(input: RuleInput, before?: DetectionRule): Promise<RuleDraft> {
  const checked = checkRule(input);
  if (!checked.ok) throw invalidRule(checked.problem);
  const draft = checked.rule;
  if (draft.rule_type === 'regex' && (before?.rule_type !== 'regex' || before.term !== draft.term)) {
    const checks = new PatternChecks(RULE_CHECK_LIMIT_MS);
    try {
      const problem = await checks.check(draft);
      if (problem) throw invalidRule(problem);
    } finally {
      checks.close();
    }
  }
  return draft;
}

/** A term may be on one list only, and only once. */
function checkConflicts(store: Store, draft: RuleDraft, except?: string): void {
  const twin = [...store.rules.values()].find((r) => r.id !== except && termKey(r) === termKey(draft));
  if (!twin) return;
  const detail = twin.kind === draft.kind ? 'This rule already exists.' : 'The term is already on the opposite list.';
  throw conflict(detail, 'RULE_CONFLICT');
}

function addRule(store: Store, draft: RuleDraft): DetectionRule {
  const rule: DetectionRule = { id: randomUUID(), ...draft, hit_count: 0, last_hit_at: null };
  store.rules.set(rule.id, rule);
  return rule;
}

function requireRule(store: Store, id: string): DetectionRule {
  const rule = store.rules.get(id);
  if (!rule) throw notFound('The rule does not exist.', 'RULE_NOT_FOUND');
  return rule;
}

function ruleDetails(rule: DetectionRule) {
  return { kind: rule.kind, rule_type: rule.rule_type, enabled: rule.enabled };
}

export function ruleRoutes(router: Router, backend: Backend): void {
  const { store } = backend;

  router.add('GET', '/rules', ({ res }) => {
    sendJson(res, 200, { rules: [...store.rules.values()] });
  });

  router.add('POST', '/rules', async ({ req, res }) => {
    const draft = await validRule(inputOf(await readJsonObject(req)));
    checkConflicts(store, draft);
    if (store.rules.size >= MAX_RULES) throw conflict('The rule list is limited to 500 rules.', 'RULE_LIMIT_EXCEEDED');
    const rule = addRule(store, draft);
    store.log.append('rule_created', { details: ruleDetails(rule) });
    prepareRules(store.rules.values());
    sendJson(res, 200, rule);
  });

  router.add('PATCH', '/rules/:id', async ({ req, res, params }) => {
    const body = await readJsonObject(req);
    const rule = requireRule(store, params.id!);
    const draft = await validRule(inputOf(body, rule), rule);
    requireRule(store, rule.id);
    checkConflicts(store, draft, rule.id);
    Object.assign(rule, draft);
    store.log.append('rule_updated', { details: ruleDetails(rule) });
    prepareRules(store.rules.values());
    sendJson(res, 200, rule);
  });

  router.add('DELETE', '/rules/:id', ({ res, params }) => {
    const rule = requireRule(store, params.id!);
    store.rules.delete(rule.id);
    store.log.append('rule_deleted', { details: ruleDetails(rule) });
    sendJson(res, 200, { deleted: true, id: rule.id });
  });

  router.add('GET', '/rules/export', ({ res, query }) => {
    const lang = query.get('lang') === 'de' ? 'de' : 'en';
    sendDownload(res, { body: rulesToCsv(store.rules.values(), lang), mimeType: 'text/csv; charset=utf-8', filename: 'quelda_rules.csv' });
    store.log.append('rules_exported', { details: { rules: store.rules.size } });
  });

  router.add('POST', '/rules/import', async ({ req, res }) => {
    const form = await readMultipart(req, MAX_IMPORT_BYTES, importTooLarge());
    if (!form.file) throw invalid('The form has no file.', 'FILE_MISSING');
    const checks = new PatternChecks(IMPORT_CHECK_LIMIT_MS);
    let result: RuleImportResult;
    try {
      result = await importRulesCsv(form.file.bytes, {
        existing: () => store.rules.values(),
        add: (draft) => addRule(store, draft),
        checkPattern: (draft) => checks.check(draft),
      });
    } finally {
      checks.close();
    }
    prepareRules(store.rules.values());
    store.log.append('rules_imported', { details: { imported: result.imported, skipped: result.skipped, errors: result.errors.length } });
    sendJson(res, 200, result);
  });
}
