import { createHash, createHmac } from 'node:crypto';
import type { LogChainStatus, ProcessingLogEntry, ProcessingLogOperation } from '../../frontend/src/lib/api/types.ts';

/**
 * What an entry is about, by id only: names are personal data that must go when their project or
 * document goes, and a chained entry cannot change without breaking the chain.
 */
export interface LogSubject {
  projectId?: string | null;
  documentId?: string | null;
  details?: Record<string, string | number | boolean | null> | null;
}

/** The names of the project and document that still exist; null for those that were deleted. */
export type NameLookup = (projectId: string | null, documentId: string | null) => { projectName: string | null; documentFilename: string | null };

type ChainedFields = Omit<ProcessingLogEntry, 'project_name' | 'document_filename'>;

interface ChainedEntry {
  entry: ChainedFields;
  hash: string;
}

/** The signed head: the last entry's seq and hash, signed with the key that was in force. */
interface Head {
  seq: number;
  hash: string;
  signature: string;
  keyFingerprint: string;
}

export interface LogQuery {
  projectId?: string;
  operation?: string;
  dateFrom?: Date;
  dateTo?: Date;
}

const GENESIS = '0'.repeat(64);

/**
 * A tamper-evident processing log. Each entry's hash covers the previous hash and the entry itself;
 * the head (last seq and hash) is signed with the encryption key, so changing an entry breaks the
 * chain and removing entries from the end no longer matches the signature. A new head is signed
 * only over a chain that verifies: signing over a damaged one would make the damage look intact.
 */
export class ProcessingLog {
  private chain: ChainedEntry[] = [];
  private head: Head | null = null;
  private nextSeq = 1;
  /**
   * How many entries from the start were found intact, so that each append checks only what came
   * since. Anything that changes stored entries (the tamper hook stands for such a change) resets it.
   */
  private checked = 0;
  /** Entries were found cut off the end before a key change. */
  private cutUnderOldKey = false;

  constructor(
    private key: () => Buffer,
    private names: NameLookup,
  ) {}

  append(operation: ProcessingLogOperation, subject: LogSubject = {}): { seq: number } {
    const intact = this.verify().status === 'ok';
    const entry: ChainedFields = {
      seq: this.nextSeq++,
      operation,
      created_at: new Date().toISOString(),
      project_id: subject.projectId ?? null,
      document_id: subject.documentId ?? null,
      details: subject.details ?? null,
    };
    const previous = this.chain.at(-1)?.hash ?? GENESIS;
    const hash = entryHash(previous, entry);
    this.chain.push({ entry, hash });
    if (intact) this.head = this.signHead(entry.seq, hash);
    return { seq: entry.seq };
  }

  /** Newest first, as the log dialog lists them, named by the records that still exist. */
  query(filter: LogQuery): ProcessingLogEntry[] {
    return this.chain
      .map((c) => c.entry)
      .filter((e) => matches(e, filter))
      .reverse()
      .map((e) => {
        const { projectName, documentFilename } = this.names(e.project_id, e.document_id);
        return { ...e, project_name: projectName, document_filename: documentFilename };
      });
  }

  hashOf(seq: number): string | null {
    return this.chain.find((c) => c.entry.seq === seq)?.hash ?? null;
  }

  verify(): LogChainStatus {
    for (; this.checked < this.chain.length; this.checked++) {
      const { entry, hash } = this.chain[this.checked]!;
      const previous = this.chain[this.checked - 1]?.hash ?? GENESIS;
      if (entryHash(previous, entry) !== hash) return { status: 'broken', first_broken_seq: entry.seq };
    }
    return this.verifyHead(this.chain.at(-1)?.hash ?? GENESIS);
  }

  /**
   * Puts a new key in force. A chain that verifies under the old key has its head signed again under
   * the new one, so that the log stays checkable and a later cut is still detected. Over a damaged
   * chain the old signature stays; a cut found under the old key is remembered, since the new key
   * could no longer show it.
   */
  changeKey(putInForce: () => void): void {
    const status = this.verify().status;
    putInForce();
    if (status === 'ok' && this.head) this.head = this.signHead(this.head.seq, this.head.hash);
    if (status === 'head_mismatch') this.cutUnderOldKey = true;
  }

  clear(): void {
    this.checked = 0;
    this.chain = [];
    this.head = null;
    this.cutUnderOldKey = false;
  }

  private verifyHead(lastHash: string): LogChainStatus {
    const last = this.chain.at(-1);
    if (this.cutUnderOldKey) return { status: 'head_mismatch', first_broken_seq: null };
    if (!this.head) return { status: last ? 'head_mismatch' : 'ok', first_broken_seq: null };
    if (this.head.keyFingerprint !== fingerprint(this.key())) return { status: 'head_unverifiable', first_broken_seq: null };
    const expected = this.signHead(last?.entry.seq ?? 0, lastHash);
    const intact = expected.signature === this.head.signature && this.head.seq === (last?.entry.seq ?? 0);
    return { status: intact ? 'ok' : 'head_mismatch', first_broken_seq: null };
  }

  private signHead(seq: number, hash: string): Head {
    const key = this.key();
    const signature = createHmac('sha256', key).update(`${seq}:${hash}`).digest('hex');
    return { seq, hash, signature, keyFingerprint: fingerprint(key) };
  }

  /** Test builds only: lets the contract tests damage the log the way an attacker with disk access could. */
  tamper(action: 'alter' | 'remove' | 'truncate', seq: number): boolean {
    if (!QUELDA_TEST_BUILD) return false;
    const index = this.chain.findIndex((c) => c.entry.seq === seq);
    if (index < 0) return false;
    this.checked = 0;
    if (action === 'alter') this.chain[index]!.entry.details = { ...this.chain[index]!.entry.details, altered: true };
    else if (action === 'remove') this.chain.splice(index, 1);
    else this.chain.splice(index);
    return true;
  }
}

function entryHash(previous: string, entry: ChainedFields): string {
  return createHash('sha256').update(previous).update(canonicalJson(entry)).digest('hex');
}

function fingerprint(key: Buffer): string {
  return createHash('sha256').update(key).digest('hex').slice(0, 16);
}

/** JSON with object keys sorted, so equal entries always hash alike. */
function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(',')}]`;
  if (value && typeof value === 'object') {
    const keys = Object.keys(value).sort();
    return `{${keys.map((k) => `${JSON.stringify(k)}:${canonicalJson((value as Record<string, unknown>)[k])}`).join(',')}}`;
  }
  return JSON.stringify(value);
}

function matches(entry: ChainedFields, filter: LogQuery): boolean {
  if (filter.projectId && entry.project_id !== filter.projectId) return false;
  if (filter.operation && entry.operation !== filter.operation) return false;
  const at = Date.parse(entry.created_at);
  if (filter.dateFrom && at < filter.dateFrom.getTime()) return false;
  if (filter.dateTo && at >= filter.dateTo.getTime()) return false;
  return true;
}
