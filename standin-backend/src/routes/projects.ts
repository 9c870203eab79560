import { randomUUID } from 'node:crypto';
import type { Backend } from '../backend.ts';
import { csvText } from '../csv-cells.ts';
import { readJsonObject } from '../http/body.ts';
import { conflict, invalid, notFound } from '../http/errors.ts';
import { requiredString } from '../http/fields.ts';
import { sendDownload, sendJson } from '../http/respond.ts';
import type { Router } from '../http/router.ts';
import { textPdf } from '../pdf.ts';
import { documentListItem, projectDocuments, projectRecord, requireProject } from '../records.ts';
import { DEFAULT_PROJECT_ID, type DestructionRecord, newProject, type ProjectState, type Store } from '../state.ts';
import { deleteDocument } from './documents.ts';

const MAX_NAME = 200;

function projectName(body: Record<string, unknown>): string {
  const name = requiredString(body, 'name').trim();
  if (name === '' || name.length > MAX_NAME) throw invalid(`name must hold 1 to ${MAX_NAME} characters.`);
  // Half of a surrogate pair is no character: no file name, header or PDF could carry the project's name.
  if (!name.isWellFormed()) throw invalid('name holds half of a character (a lone surrogate).');
  return name;
}

function requireEditable(store: Store, id: string): ProjectState {
  if (id === DEFAULT_PROJECT_ID) throw conflict('The default project cannot be renamed or deleted.', 'DEFAULT_PROJECT_PROTECTED');
  return requireProject(store, id);
}

function requireMapping(project: ProjectState): void {
  if (project.mapping.size === 0) throw notFound('No mapping exists for this project.', 'MAPPING_NOT_FOUND');
}

function exportLanguage(value: string | null): 'de' | 'en' {
  return value === 'de' ? 'de' : 'en';
}

function mappingRows(project: ProjectState) {
  return [...project.mapping.values()].map((r) => ({
    placeholder: r.placeholder,
    original_text: r.originalText,
    pii_type: r.piiType,
    documents: r.documents.size,
  }));
}

const CSV_HEADERS = {
  en: ['Placeholder', 'Original', 'PII type', 'Documents'],
  de: ['Platzhalter', 'Original', 'PII-Typ', 'Dokumente'],
};

function mappingFile(project: ProjectState, format: string, lang: 'de' | 'en') {
  const rows = mappingRows(project);
  if (format === 'json') {
    const body = JSON.stringify({ project_id: project.id, project_name: project.name, exported_at: new Date().toISOString(), entries: rows }, null, 2);
    return { body, mimeType: 'application/json; charset=utf-8' };
  }
  if (format === 'csv') {
    const records = [CSV_HEADERS[lang], ...rows.map((r) => [r.placeholder, r.original_text, r.pii_type, r.documents])];
    const body = `\ufeff${csvText(records, lang === 'de' ? ';' : ',')}`;
    return { body, mimeType: 'text/csv; charset=utf-8' };
  }
  throw invalid('format must be json or csv.', 'UNSUPPORTED_EXPORT_FORMAT');
}

export function projectRoutes(router: Router, backend: Backend): void {
  const { store } = backend;

  router.add('GET', '/projects', ({ res }) => {
    sendJson(res, 200, [...store.projects.values()].map((p) => projectRecord(store, p)));
  });

  router.add('POST', '/projects', async ({ req, res }) => {
    const project = newProject(randomUUID(), projectName(await readJsonObject(req)));
    store.projects.set(project.id, project);
    store.log.append('project_created', { projectId: project.id });
    sendJson(res, 200, projectRecord(store, project));
  });

  router.add('GET', '/projects/:id', ({ res, params }) => {
    sendJson(res, 200, projectRecord(store, requireProject(store, params.id!)));
  });

  router.add('PATCH', '/projects/:id', async ({ req, res, params }) => {
    const name = projectName(await readJsonObject(req));
    const project = requireEditable(store, params.id!);
    project.name = name;
    sendJson(res, 200, projectRecord(store, project));
  });

  router.add('DELETE', '/projects/:id', ({ res, params }) => {
    const project = requireEditable(store, params.id!);
    const documents = projectDocuments(store, project.id);
    for (const doc of documents) deleteDocument(store, doc);
    store.projects.delete(project.id);
    // A destruction record names the project; its certificate is only ever asked through the project.
    store.destructions = store.destructions.filter((d) => d.projectId !== project.id);
    store.log.append('project_deleted', { projectId: project.id, details: { documents_deleted: documents.length } });
    sendJson(res, 200, { deleted: true, id: project.id });
  });

  router.add('GET', '/projects/:id/documents', ({ res, params }) => {
    const project = requireProject(store, params.id!);
    const documents = projectDocuments(store, project.id).sort((a, b) => b.createdAt.localeCompare(a.createdAt));
    sendJson(res, 200, documents.map(documentListItem));
  });

  router.add('GET', '/projects/:id/mapping', ({ res, params }) => {
    const project = requireProject(store, params.id!);
    requireMapping(project);
    sendJson(res, 200, { project_id: project.id, entry_count: project.mapping.size, entries: mappingRows(project) });
  });

  router.add('GET', '/projects/:id/mapping/export', ({ res, params, query }) => {
    const project = requireProject(store, params.id!);
    requireMapping(project);
    const format = query.get('format') ?? '';
    const file = mappingFile(project, format, exportLanguage(query.get('lang')));
    sendDownload(res, { ...file, filename: `${project.name}_mapping.${format}` });
    store.log.append('mapping_exported', { projectId: project.id, details: { format, entries: project.mapping.size } });
  });

  router.add('POST', '/projects/:id/mapping/destroy', ({ res, params }) => {
    const project = requireProject(store, params.id!);
    requireMapping(project);
    const record = destroyMapping(store, project);
    sendJson(res, 200, { placeholders_destroyed: record.placeholdersDestroyed, affected_documents: record.affectedDocuments, destroyed_at: record.destroyedAt });
  });

  router.add('GET', '/projects/:id/mapping/destruction-certificate', async ({ res, params, query }) => {
    const project = requireProject(store, params.id!);
    const record = store.destructions.findLast((d) => d.projectId === project.id);
    if (!record) throw notFound('No destruction record exists for this project.', 'DESTRUCTION_RECORD_NOT_FOUND');
    const body = await certificatePdf(record, exportLanguage(query.get('lang')));
    sendDownload(res, { body, mimeType: 'application/pdf', filename: `${project.name}_destruction-certificate.pdf` });
    store.log.append('certificate_generated', { projectId: project.id, details: { destruction_seq: record.logSeq } });
  });
}

/** Counters are kept, so a later mapping never reuses a number a destroyed one had. */
function destroyMapping(store: Store, project: ProjectState): DestructionRecord {
  const affected = projectDocuments(store, project.id).filter((d) => d.anonymization !== null).length;
  const placeholders = project.mapping.size;
  project.mapping.clear();
  project.mappingDestroyedAt = new Date().toISOString();
  const entry = store.log.append('mapping_destroyed', {
    projectId: project.id,
    details: { placeholders_destroyed: placeholders, affected_documents: affected },
  });
  const record: DestructionRecord = {
    projectId: project.id,
    projectName: project.name,
    destroyedAt: project.mappingDestroyedAt,
    placeholdersDestroyed: placeholders,
    affectedDocuments: affected,
    logSeq: entry.seq,
    logHash: store.log.hashOf(entry.seq) ?? '',
  };
  store.destructions.push(record);
  return record;
}

const CERTIFICATE_TEXT = {
  en: {
    title: 'Certificate of mapping destruction',
    intro: 'The assignment table (placeholder to original) and the entity clusters that Quelda stored for the project below were irreversibly deleted. This certificate covers the stored mapping: documents anonymized with it can no longer be re-identified through Quelda. Copies of the mapping exported earlier are outside its scope.',
    project: 'Project',
    projectId: 'Project ID',
    destroyedAt: 'Destroyed at (UTC)',
    entries: 'Mapping entries destroyed',
    documents: 'Anonymized documents affected',
    record: 'Processing-log entry',
    hash: 'Entry hash (SHA-256)',
    issued: 'Certificate issued at (UTC)',
  },
  de: {
    title: 'Bescheinigung über die Vernichtung der Zuordnung',
    intro: 'Die Zuordnungstabelle (Platzhalter zu Original) und die Entitäts-Cluster, die Quelda für das unten genannte Projekt gespeichert hatte, wurden unwiderruflich gelöscht. Diese Bescheinigung gilt für die gespeicherte Zuordnung: Damit anonymisierte Dokumente lassen sich über Quelda nicht mehr re-identifizieren. Zuvor exportierte Kopien der Zuordnung erfasst sie nicht.',
    project: 'Projekt',
    projectId: 'Projekt-ID',
    destroyedAt: 'Vernichtet am (UTC)',
    entries: 'Vernichtete Zuordnungseinträge',
    documents: 'Betroffene anonymisierte Dokumente',
    record: 'Eintrag im Verarbeitungsprotokoll',
    hash: 'Eintrags-Hash (SHA-256)',
    issued: 'Bescheinigung ausgestellt am (UTC)',
  },
};

function certificatePdf(record: DestructionRecord, lang: 'de' | 'en'): Promise<Buffer> {
  const t = CERTIFICATE_TEXT[lang];
  return textPdf(t.title, [
    { text: t.title, size: 18, bold: true },
    { text: t.intro, gapBefore: 12 },
    { text: `${t.project}: ${record.projectName}`, gapBefore: 16 },
    { text: `${t.projectId}: ${record.projectId}` },
    { text: `${t.destroyedAt}: ${record.destroyedAt}` },
    { text: `${t.entries}: ${record.placeholdersDestroyed}` },
    { text: `${t.documents}: ${record.affectedDocuments}` },
    { text: `${t.record}: #${record.logSeq}`, gapBefore: 12 },
    { text: `${t.hash}: ${record.logHash}`, size: 8 },
    { text: `${t.issued}: ${new Date().toISOString()}`, gapBefore: 12 },
  ]);
}
