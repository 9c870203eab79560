import type { AnonymizationResult } from '../../../frontend/src/lib/api/types.ts';
import { anonymizeDocument, deanonymizeText, isStale, placeholderIndex, restorabilityReport, restorePlaceholders } from '../anonymize.ts';
import type { Backend } from '../backend.ts';
import { readJsonObject, readMultipart } from '../http/body.ts';
import { conflict, invalid, notFound } from '../http/errors.ts';
import { optionalNumber, optionalStringList, requiredString } from '../http/fields.ts';
import { sendDownload, sendJson } from '../http/respond.ts';
import type { Router } from '../http/router.ts';
import { isPiiType } from '../pii.ts';
import { restoreFile } from '../restore-file.ts';
import { encodeText } from '../text-decode.ts';
import { projectDocuments, requireDocument, requireProject } from '../records.ts';
import { thresholdOf } from '../settings.ts';
import type { DocumentState, ProjectState, Store } from '../state.ts';
import { MAX_UPLOAD_BYTES, readTextFile, tooLarge } from './documents.ts';

const EXPORT_TYPES: Record<string, string> = { txt: 'text/plain', csv: 'text/csv' };

const staleFailure = () => conflict('This document changed since it was anonymized. Re-run Anonymize to refresh the output.', 'ANONYMIZATION_STALE');

/** The stored result, refused when it no longer matches the detections or its mapping is gone. */
function currentResult(store: Store, doc: DocumentState): AnonymizationResult {
  if (!doc.anonymization) throw notFound('This document has not been anonymized.', 'NOT_ANONYMIZED');
  if (isStale(doc)) throw staleFailure();
  const project = requireProject(store, doc.projectId);
  const known = placeholderIndex(project);
  if (!doc.anonymization.result.mapping.every((e) => known.has(e.placeholder))) {
    throw notFound('The mapping of this document no longer exists.', 'MAPPING_NOT_FOUND');
  }
  return doc.anonymization.result;
}

function requireMapping(project: ProjectState): void {
  if (project.mapping.size === 0) throw notFound('No mapping exists for this project.', 'MAPPING_NOT_FOUND');
}

function baseName(filename: string | null): string {
  if (!filename) return 'document';
  const dot = filename.lastIndexOf('.');
  return dot > 0 ? filename.slice(0, dot) : filename;
}

export function anonymizationRoutes(router: Router, backend: Backend): void {
  const { store } = backend;

  router.add('POST', '/documents/:id/anonymize', async ({ req, res, params }) => {
    const body = await readJsonObject(req);
    const enabledTypes = optionalStringList(body, 'enabled_types');
    if (enabledTypes && !enabledTypes.every(isPiiType)) throw invalid('enabled_types holds an unknown PII type.', 'INVALID_PII_TYPE');
    const threshold = optionalNumber(body, 'confidence_threshold', 0, 1) ?? thresholdOf(store.settings);
    const disabledLabels = new Set(optionalStringList(body, 'disabled_labels') ?? []);
    const doc = requireDocument(store, params.id!);
    if (doc.status === 'purged') throw conflict('The original text of this document was purged.', 'DOCUMENT_PURGED');
    const project = requireProject(store, doc.projectId);
    const caseInsensitiveRules = new Set([...store.rules.values()].filter((r) => !r.case_sensitive).map((r) => r.id));
    const options = { ...(enabledTypes ? { enabledTypes: new Set(enabledTypes) } : {}), threshold, disabledLabels, caseInsensitiveRules };
    const result = anonymizeDocument(doc, project, options, projectDocuments(store, project.id));
    doc.anonymization = { result, detectionsVersion: doc.detectionsVersion };
    doc.status = 'anonymized';
    store.log.append('document_anonymized', {
      projectId: project.id,
      documentId: doc.id,
      details: { replacements: result.stats.total_replacements, entities: result.stats.unique_entities },
    });
    sendJson(res, 200, result);
  });

  router.add('GET', '/documents/:id/anonymized', ({ res, params }) => {
    sendJson(res, 200, currentResult(store, requireDocument(store, params.id!)));
  });

  router.add('GET', '/documents/:id/export', ({ res, params, query }) => {
    const doc = requireDocument(store, params.id!);
    const format = query.get('format') ?? '';
    const mimeType = EXPORT_TYPES[format];
    if (!mimeType || (format === 'csv' && doc.mimeType !== 'text/csv')) {
      throw invalid(`This stand-in backend exports plain text and CSV documents only, not as .${format}.`, 'EXPORT_FORMAT_UNSUPPORTED');
    }
    const result = currentResult(store, doc);
    // Written as the uploaded file was: a Windows-1252 CSV stays readable in the spreadsheet it came from.
    const written = encodeText(result.anonymized_text, doc.written);
    sendDownload(res, {
      body: written.bytes,
      mimeType: `${mimeType}; charset=${written.encoding}`,
      filename: `${baseName(doc.filename)}_anonymized.${format}`,
      headers: { 'X-Quelda-Layout-Adjusted': '0', 'X-Quelda-Redacted-Scan': '0', 'X-Quelda-Attachments-Replaced': '0', 'X-Quelda-Interactive-Removed': '0' },
    });
    store.log.append('document_exported', {
      projectId: doc.projectId,
      documentId: doc.id,
      details: { format },
    });
  });

  router.add('POST', '/anonymization/deanonymize', async ({ req, res }) => {
    const body = await readJsonObject(req);
    const project = requireProject(store, requiredString(body, 'project_id'));
    const text = requiredString(body, 'text');
    if (text.trim() === '') throw invalid('The text is empty.', 'EMPTY_TEXT');
    requireMapping(project);
    const result = deanonymizeText(project, text, false, projectDocuments(store, project.id));
    store.log.append('text_deanonymized', {
      projectId: project.id,
      details: { replacements: result.replacements_made, unmatched: result.unmatched_placeholders.length },
    });
    sendJson(res, 200, result);
  });

  router.add('POST', '/anonymization/deanonymize-file', async ({ req, res }) => {
    const form = await readMultipart(req, MAX_UPLOAD_BYTES, tooLarge());
    if (!form.file) throw invalid('The form has no file.', 'FILE_MISSING');
    const project = requireProject(store, form.fields.get('project_id') || 'default');
    const { text, mimeType, read } = readTextFile(form.file);
    requireMapping(project);
    const allowBracketless = form.fields.get('allow_bracketless') === 'true';
    const result = deanonymizeText(project, text, allowBracketless, projectDocuments(store, project.id));
    const format = mimeType === 'text/csv' ? 'csv' : 'txt';
    const file = restoreFile(read, format === 'csv', restorePlaceholders(project, allowBracketless));
    store.log.append('file_deanonymized', {
      projectId: project.id,
      details: { format, replacements: result.replacements_made, unmatched: result.unmatched_placeholders.length },
    });
    sendJson(res, 200, {
      ...result,
      input_text: text,
      warnings: file.warnings,
      download: {
        filename: `${baseName(form.file.filename)}_restored.${format}`,
        mime_type: mimeType,
        file_base64: file.bytes.toString('base64'),
        format,
      },
    });
  });

  router.add('GET', '/anonymization/restorability-check', ({ res }) => {
    sendJson(res, 200, restorabilityReport(store));
  });
}
