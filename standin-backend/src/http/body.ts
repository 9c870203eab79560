import type { IncomingMessage } from 'node:http';
import busboy from 'busboy';
import { ApiFailure, badRequest, invalid } from './errors.ts';

const MAX_JSON_BYTES = 64 * 1024 * 1024;

export interface UploadedFile {
  filename: string;
  mimeType: string;
  bytes: Buffer;
}

export interface MultipartForm {
  fields: Map<string, string>;
  file: UploadedFile | null;
}

async function readAll(req: IncomingMessage, limit: number): Promise<Buffer> {
  const parts: Buffer[] = [];
  let size = 0;
  for await (const chunk of req as AsyncIterable<Buffer>) {
    size += chunk.length;
    if (size > limit) throw new ApiFailure(413, 'The request body is too large.', 'REQUEST_TOO_LARGE');
    parts.push(chunk);
  }
  return Buffer.concat(parts);
}

/** The body as a JSON object; an empty body counts as the empty object. */
export async function readJsonObject(req: IncomingMessage): Promise<Record<string, unknown>> {
  const raw = (await readAll(req, MAX_JSON_BYTES)).toString('utf8');
  if (raw.trim() === '') return {};
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    throw badRequest('The request body is not valid JSON.', 'INVALID_JSON');
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw invalid('The request body must be a JSON object.');
  }
  return value as Record<string, unknown>;
}

/**
 * Reads a multipart form with at most one file part named `file`. A file larger than `maxFileBytes`
 * fails with `tooLarge`; one of exactly that size is read.
 */
export function readMultipart(req: IncomingMessage, maxFileBytes: number, tooLarge: ApiFailure): Promise<MultipartForm> {
  return new Promise((resolve, reject) => {
    let parser: busboy.Busboy;
    try {
      parser = busboy({
        headers: req.headers,
        // Browsers send a file's name as raw UTF-8 in the part's header; read as Latin-1, an umlaut would
        // reach the document record as two other characters.
        defParamCharset: 'utf8',
        // The reader reports its limit once a file reaches it, so it gets one byte past the largest file taken.
        limits: { fileSize: maxFileBytes + 1, files: 1, fields: 20 },
      });
    } catch {
      reject(badRequest('The request is not a multipart form.', 'INVALID_MULTIPART'));
      return;
    }
    const form: MultipartForm = { fields: new Map(), file: null };
    let failure: ApiFailure | null = null;
    parser.on('field', (name, value) => form.fields.set(name, value));
    parser.on('file', (name, stream, info) => {
      const parts: Buffer[] = [];
      stream.on('data', (chunk: Buffer) => parts.push(chunk));
      stream.on('limit', () => {
        failure = tooLarge;
      });
      stream.on('end', () => {
        if (name === 'file') form.file = { filename: fileName(info.filename), mimeType: info.mimeType, bytes: Buffer.concat(parts) };
      });
    });
    parser.on('error', () => reject(badRequest('The multipart form could not be read.', 'INVALID_MULTIPART')));
    req.on('error', () => reject(badRequest('The upload was interrupted.', 'UPLOAD_INTERRUPTED')));
    parser.on('close', () => (failure ? reject(failure) : resolve(form)));
    req.pipe(parser);
  });
}

// Browsers write a quotation mark in a file name as "%22" (the part header quotes the name); a name
// that really holds "%22" is far rarer than one with a quotation mark.
function fileName(sent: string | undefined): string {
  return sent === undefined || sent === '' ? 'upload' : sent.replaceAll('%22', '"').toWellFormed();
}
