import { randomUUID } from 'node:crypto';
import type { Detection, DetectionInputs } from '../../../frontend/src/lib/api/types.ts';
import { customLabelOf } from '../anonymize.ts';
import type { Backend } from '../backend.ts';
import { clusterId, runDetection, type RunSink } from '../detect/run.ts';
import { TrialSink } from '../detect/trial.ts';
import { readJsonObject } from '../http/body.ts';
import { ApiFailure, conflict, invalid, notFound } from '../http/errors.ts';
import { oneOf, optionalString, requiredInteger, requiredNumber, requiredString } from '../http/fields.ts';
import { EventStream, sendJson } from '../http/respond.ts';
import type { Router } from '../http/router.ts';
import { isPiiType, labelProblem, normaliseLabel } from '../pii.ts';
import { requireDocument } from '../records.ts';
import type { DocumentState, Store } from '../state.ts';

const RISK_CONTEXT_TYPES = new Set(['ADDRESS', 'LOCATION', 'ORGANIZATION']);

function ruleSignature(store: Store): string {
  return [...store.rules.values()]
    .filter((r) => r.enabled)
    .map((r) => r.id)
    .sort()
    .join(',');
}

function detectionsChanged(doc: DocumentState): void {
  doc.detectionsVersion++;
}

function requireDetection(doc: DocumentState, id: string): Detection {
  const detection = doc.detections.find((d) => d.id === id);
  if (!detection) throw notFound('The detection does not exist.', 'DETECTION_NOT_FOUND');
  return detection;
}

function checkedLabel(raw: string): string {
  const label = normaliseLabel(raw);
  const problem = labelProblem(label);
  if (problem) throw invalid(`Invalid custom type name (${problem}).`, 'INVALID_CUSTOM_LABEL');
  return label;
}

/** Sets a detection's type; a custom label makes it an OTHER detection carrying that label. */
function setType(detection: Detection, body: Record<string, unknown>): void {
  const type = requiredString(body, 'pii_type');
  if (!isPiiType(type)) throw invalid(`Unknown PII type: ${type}.`, 'INVALID_PII_TYPE');
  const rawLabel = optionalString(body, 'custom_label');
  detection.pii_type = rawLabel ? 'OTHER' : type;
  if (rawLabel) detection.metadata_json = JSON.stringify({ custom_label: checkedLabel(rawLabel) });
  else delete detection.metadata_json;
  detection.cluster_id = clusterId(customLabelOf(detection) ?? detection.pii_type, detection.text);
}

export function detectionRoutes(router: Router, backend: Backend): void {
  const { store } = backend;

  router.add('POST', '/documents/:id/detect', async ({ res, params, query }) => {
    const doc = requireDocument(store, params.id!);
    if (doc.status === 'purged') throw conflict('The original text of this document was purged.', 'DOCUMENT_PURGED');
    const failure = store.detectTrial.failures.shift();
    if (failure) throw new ApiFailure(failure.status, failure.detail, 'DETECTION_TRIAL');
    const running = store.runs.get(doc.id);
    if (running && query.get('force') !== 'true') throw conflict('A detection run for this document is already in progress.', 'DETECTION_BUSY');
    running?.abort();
    const controller = new AbortController();
    store.runs.set(doc.id, controller);
    const stream = new EventStream(res);
    res.on('close', () => controller.abort());
    const sink = new TrialSink(stream, store.detectTrial, controller.signal);
    try {
      await detect(backend, doc, sink, controller.signal);
      await sink.drained();
    } finally {
      if (store.runs.get(doc.id) === controller) store.runs.delete(doc.id);
      stream.end();
    }
  });

  router.add('GET', '/documents/:id/detections', ({ res, params }) => {
    sendJson(res, 200, requireDocument(store, params.id!).detections);
  });

  router.add('GET', '/documents/:id/residual-risk', ({ res, params }) => {
    const live = requireDocument(store, params.id!).detections.filter((d) => d.status !== 'rejected');
    const hasDate = live.some((d) => d.pii_type === 'DATE');
    const hasContext = live.some((d) => RISK_CONTEXT_TYPES.has(d.pii_type));
    sendJson(res, 200, { flagged: hasDate && hasContext });
  });

  router.add('PATCH', '/documents/:id/detections/:detectionId', async ({ req, res, params }) => {
    const body = await readJsonObject(req);
    const doc = requireDocument(store, params.id!);
    const detection = requireDetection(doc, params.detectionId!);
    const status = oneOf(optionalString(body, 'status'), ['confirmed', 'rejected'] as const, 'status');
    if (status === undefined && body.pii_type === undefined) throw invalid('Send a status or a pii_type.');
    if (body.pii_type !== undefined) {
      setType(detection, body);
      detection.status = 'confirmed';
    }
    if (status !== undefined) detection.status = status;
    detectionsChanged(doc);
    sendJson(res, 200, detection);
  });

  router.add('POST', '/documents/:id/detections', async ({ req, res, params }) => {
    const body = await readJsonObject(req);
    const doc = requireDocument(store, params.id!);
    const start = requiredInteger(body, 'start', 0, doc.text.length);
    const end = requiredInteger(body, 'end', 0, doc.text.length);
    const text = requiredString(body, 'text');
    if (end <= start) throw invalid('end must lie after start.');
    if (doc.text.slice(start, end) !== text) throw invalid('text does not match the document at start..end.', 'TEXT_MISMATCH');
    const detection: Detection = { id: randomUUID(), start, end, text, pii_type: 'OTHER', confidence: 1, source: 'manual', status: 'confirmed' };
    setType(detection, body);
    doc.detections.push(detection);
    doc.detections.sort((a, b) => a.start - b.start);
    detectionsChanged(doc);
    sendJson(res, 200, detection);
  });

  router.add('POST', '/documents/:id/detections/bulk-update', async ({ req, res, params }) => {
    const body = await readJsonObject(req);
    const doc = requireDocument(store, params.id!);
    const action = oneOf(requiredString(body, 'action'), ['confirm_all', 'reset_all', 'confirm_high_confidence'] as const, 'action');
    const threshold = action === 'confirm_high_confidence' ? requiredNumber(body, 'confidence_threshold', 0, 1) : 0;
    const targets = doc.detections.filter((d) => {
      if (action === 'reset_all') return d.status !== 'pending';
      return d.status === 'pending' && d.confidence >= threshold;
    });
    for (const d of targets) d.status = action === 'reset_all' ? 'pending' : 'confirmed';
    if (targets.length > 0) detectionsChanged(doc);
    sendJson(res, 200, { updated_count: targets.length });
  });
}

async function detect(backend: Backend, doc: DocumentState, stream: RunSink, signal: AbortSignal): Promise<void> {
  const { store, logger } = backend;
  const inputs: DetectionInputs = {
    language: store.settings.detection_language,
    depth: store.settings.detection_depth,
    ruleSig: ruleSignature(store),
  };
  const contextModelReady = store.models.filter((m) => m.model_type === 'slm').every((m) => m.downloaded);
  try {
    const outcome = await runDetection(
      {
        text: doc.text,
        language: inputs.language,
        depth: inputs.depth,
        rules: [...store.rules.values()],
        contextModelReady,
        table: doc.mimeType === 'text/csv',
        ruleTimeLimitMs: store.detectTrial.ruleTimeLimitMs ?? undefined,
      },
      stream,
      signal,
    );
    if (!outcome || !store.documents.has(doc.id)) return;
    doc.detections = outcome.detections;
    doc.detectionInputs = inputs;
    doc.status = 'detected';
    detectionsChanged(doc);
    recordRuleHits(store, outcome.ruleHits);
    store.log.append('detection_completed', {
      projectId: doc.projectId,
      documentId: doc.id,
      details: { detections: outcome.detections.length, duration_ms: outcome.durationMs },
    });
    stream.send('complete', { total_detections: outcome.detections.length, duration_ms: outcome.durationMs });
  } catch (error) {
    logger.error(`detection run failed: ${error instanceof Error ? error.message : String(error)}`);
    stream.send('error', { message: 'Detection failed' });
  }
}

function recordRuleHits(store: Store, hits: Map<string, number>): void {
  const now = new Date().toISOString();
  for (const [id, count] of hits) {
    const rule = store.rules.get(id);
    if (!rule) continue;
    rule.hit_count += count;
    rule.last_hit_at = now;
  }
}
