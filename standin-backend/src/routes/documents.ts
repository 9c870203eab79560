import { randomUUID } from 'node:crypto';
import type { Backend } from '../backend.ts';
import { readJsonObject, readMultipart, type UploadedFile } from '../http/body.ts';
import { ApiFailure, invalid } from '../http/errors.ts';
import { oneOf, optionalBoolean, optionalString, requiredString } from '../http/fields.ts';
import { sendJson } from '../http/respond.ts';
import type { Router } from '../http/router.ts';
import { documentRecord, requireDocument, requireProject } from '../records.ts';
import { sampleLetter } from '../samples.ts';
import { DEFAULT_PROJECT_ID, type DocumentState, type Store } from '../state.ts';
import { type FileEncoding, type ReadText, readTextBytes, UTF8, withLineFeeds } from '../text-decode.ts';

export const MAX_UPLOAD_BYTES = 50 * 1024 * 1024;
// Any file the upload admits decodes to at most as many characters as it has bytes.
const MAX_TEXT_CHARS = MAX_UPLOAD_BYTES;
const PASTED_NAME = 'pasted-text.txt';

export const tooLarge = () => new ApiFailure(413, 'This document is too large to process.', 'DOCUMENT_TOO_LARGE');

interface NewDocument {
  projectId: string;
  text: string;
  filename: string | null;
  mimeType: string;
  origin: 'paste' | 'sample' | 'upload';
  written?: FileEncoding;
}

function addDocument(backend: Backend, input: NewDocument): DocumentState {
  const { store } = backend;
  const project = requireProject(store, input.projectId);
  if (input.text.length > MAX_TEXT_CHARS) throw tooLarge();
  const doc: DocumentState = {
    id: randomUUID(),
    projectId: project.id,
    text: input.text,
    filename: input.filename,
    mimeType: input.mimeType,
    createdAt: new Date().toISOString(),
    status: 'uploaded',
    warnings: [],
    detections: [],
    detectionsVersion: 0,
    detectionInputs: null,
    anonymization: null,
    written: input.written ?? UTF8,
  };
  store.documents.set(doc.id, doc);
  store.log.append('document_created', {
    projectId: project.id,
    documentId: doc.id,
    details: { source: input.origin, chars: doc.text.length },
  });
  return doc;
}

/**
 * Plain text and CSV are what the stand-in reads; every other accepted format gets a clear refusal.
 * `text` is what the program works on, `read` the file as it was written.
 */
export function readTextFile(file: UploadedFile): { text: string; mimeType: string; read: ReadText } {
  const name = file.filename.toLowerCase();
  const declared = file.mimeType.toLowerCase();
  const isCsv = declared === 'text/csv' || name.endsWith('.csv');
  const isText = isCsv || (declared.startsWith('text/') && declared !== 'text/rtf') || /\.(txt|text|md|log)$/.test(name);
  if (!isText) {
    throw new ApiFailure(415, 'This stand-in backend reads plain text and CSV files only.', 'UNSUPPORTED_FILE_TYPE');
  }
  const read = readTextBytes(file.bytes);
  if (read === null) throw invalid('The file is not readable text.', 'EXTRACTION_FAILED');
  if (read.text.trim() === '') throw invalid('The file holds no text.', 'EXTRACTION_FAILED');
  return { text: withLineFeeds(read.text), mimeType: isCsv ? 'text/csv' : 'text/plain', read };
}

export function documentRoutes(router: Router, backend: Backend): void {
  const { store } = backend;

  router.add('POST', '/documents/paste', async ({ req, res }) => {
    const body = await readJsonObject(req);
    const text = requiredString(body, 'text');
    if (text.trim() === '') throw invalid('The text is empty.', 'EMPTY_TEXT');
    // Half of a surrogate pair could make no file name; it is kept as U+FFFD, as an upload's name would be.
    const filename = optionalString(body, 'filename')?.toWellFormed() ?? PASTED_NAME;
    const projectId = optionalString(body, 'project_id') ?? DEFAULT_PROJECT_ID;
    sendJson(res, 200, documentRecord(addDocument(backend, { projectId, text, filename, mimeType: 'text/plain', origin: 'paste' })));
  });

  router.add('POST', '/documents/sample', async ({ req, res }) => {
    const body = await readJsonObject(req);
    const lang = oneOf(optionalString(body, 'lang') ?? 'en', ['de', 'en'] as const, 'lang')!;
    const projectId = optionalString(body, 'project_id') ?? DEFAULT_PROJECT_ID;
    const sample = sampleLetter(lang);
    sendJson(res, 200, documentRecord(addDocument(backend, { projectId, text: sample.text, filename: sample.filename, mimeType: 'text/plain', origin: 'sample' })));
  });

  router.add('POST', '/documents/upload', async ({ req, res }) => {
    const form = await readMultipart(req, MAX_UPLOAD_BYTES, tooLarge());
    if (!form.file) throw invalid('The form has no file.', 'FILE_MISSING');
    const projectId = form.fields.get('project_id') || DEFAULT_PROJECT_ID;
    requireProject(store, projectId);
    const { text, mimeType, read } = readTextFile(form.file);
    const written = { encoding: read.encoding, bom: read.bom, crLines: read.crLines };
    sendJson(res, 200, documentRecord(addDocument(backend, { projectId, text, filename: form.file.filename, mimeType, origin: 'upload', written })));
  });

  router.add('GET', '/documents/:id', ({ res, params }) => {
    sendJson(res, 200, documentRecord(requireDocument(store, params.id!)));
  });

  router.add('DELETE', '/documents/:id', ({ res, params }) => {
    const doc = requireDocument(store, params.id!);
    const removed = deleteDocument(store, doc);
    store.log.append('document_deleted', { projectId: doc.projectId, documentId: doc.id, details: { mapping_entries_removed: removed } });
    sendJson(res, 200, { deleted: true, id: doc.id });
  });

  router.add('POST', '/documents/:id/purge', async ({ req, res, params }) => {
    const body = await readJsonObject(req);
    const purgeMapping = optionalBoolean(body, 'purge_mapping') ?? false;
    const doc = requireDocument(store, params.id!);
    const removed = purgeDocument(store, doc, purgeMapping);
    store.log.append('document_purged', {
      projectId: doc.projectId,
      documentId: doc.id,
      details: { purge_mapping: purgeMapping, mapping_entries_removed: removed },
    });
    sendJson(res, 200, { purged: true, id: doc.id, mapping_entries_removed: removed });
  });
}

/** The document goes with the mapping entries that only it used: they hold original values no remaining document needs. */
export function deleteDocument(store: Store, doc: DocumentState): number {
  store.runs.get(doc.id)?.abort();
  store.documents.delete(doc.id);
  return releaseMapping(store, doc);
}

function releaseMapping(store: Store, doc: DocumentState): number {
  const mapping = store.projects.get(doc.projectId)?.mapping;
  let removed = 0;
  for (const [key, record] of mapping ?? []) {
    if (!record.documents.delete(doc.id)) continue;
    if (record.documents.size === 0) {
      mapping!.delete(key);
      removed++;
    }
  }
  return removed;
}

/** Drops the original text and detections; the mapping stays unless asked, and then only entries no other document uses. */
function purgeDocument(store: Store, doc: DocumentState, purgeMapping: boolean): number {
  store.runs.get(doc.id)?.abort();
  doc.text = '';
  doc.detections = [];
  doc.detectionsVersion++;
  doc.status = 'purged';
  if (doc.anonymization) doc.anonymization.detectionsVersion = doc.detectionsVersion;
  return purgeMapping ? releaseMapping(store, doc) : 0;
}
