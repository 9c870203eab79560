import type { DocumentListItem, DocumentRecord, Project } from '../../frontend/src/lib/api/types.ts';
import { notFound } from './http/errors.ts';
import type { DocumentState, ProjectState, Store } from './state.ts';

export function requireDocument(store: Store, id: string): DocumentState {
  const doc = store.documents.get(id);
  if (!doc) throw notFound('This document no longer exists.', 'DOCUMENT_NOT_FOUND');
  return doc;
}

export function requireProject(store: Store, id: string): ProjectState {
  const project = store.projects.get(id);
  if (!project) throw notFound('The project does not exist.', 'PROJECT_NOT_FOUND');
  return project;
}

export function documentRecord(doc: DocumentState): DocumentRecord {
  return {
    id: doc.id,
    text: doc.text,
    filename: doc.filename,
    mime_type: doc.mimeType,
    char_count: doc.text.length,
    warnings: doc.warnings,
    extraction_method: 'text',
    status: doc.status,
    ...(doc.detectionInputs ? { detection_inputs: doc.detectionInputs } : {}),
  };
}

export function documentListItem(doc: DocumentState): DocumentListItem {
  return { id: doc.id, filename: doc.filename, mime_type: doc.mimeType, status: doc.status, created_at: doc.createdAt };
}

export function projectDocuments(store: Store, projectId: string): DocumentState[] {
  return [...store.documents.values()].filter((d) => d.projectId === projectId);
}

export function projectRecord(store: Store, project: ProjectState): Project {
  return {
    id: project.id,
    name: project.name,
    document_count: projectDocuments(store, project.id).length,
    has_mapping: project.mapping.size > 0,
    mapping_destroyed_at: project.mappingDestroyedAt,
  };
}
