import type { Candidate } from './candidate.ts';

/**
 * Accepted findings, kept sorted by start; no two of them overlap. Between findings the first one
 * holds its place; a rule's finding is the exception, since a rule adds protection and never cuts a
 * value in two: a rule's term inside a longer finding leaves that finding whole, and a rule's finding
 * that meets others partly grows over them.
 */
export class SpanSet {
  private readonly spans: Candidate[] = [];

  /**
   * Accepts the candidates that do not collide with what is already there, the strongest first:
   * longer spans before shorter ones, then higher confidence. Gives the findings that took a place
   * (a grown rule finding among them), by position. With `overPieces`, a candidate also takes the
   * place of the findings of the finders that lie within it or are weaker findings of its span: a
   * value found again is the whole value where the finders saw only its words ("Anna" and "Schmidt"
   * of "Anna\nSchmidt").
   */
  addAll(candidates: Candidate[], overPieces = false): Candidate[] {
    const ranked = [...candidates].sort((a, b) => b.end - b.start - (a.end - a.start) || b.confidence - a.confidence || a.start - b.start);
    const placed = new Set<Candidate>();
    for (const candidate of ranked) {
      const kept = this.add(candidate, overPieces);
      if (kept) placed.add(kept);
    }
    return this.spans.filter((span) => placed.has(span));
  }

  /** The accepted findings by position. */
  all(): readonly Candidate[] {
    return this.spans;
  }

  /** Gives the finding that newly took a place, if any. */
  private add(candidate: Candidate, overPieces: boolean): Candidate | null {
    const first = this.insertionIndex(candidate.start);
    const from = first > 0 && this.spans[first - 1]!.end > candidate.start ? first - 1 : first;
    let to = from;
    while (to < this.spans.length && this.spans[to]!.start < candidate.end) to++;
    const met = this.spans.slice(from, to);
    const kept = met.length === 0 ? candidate : settle(candidate, met, overPieces);
    if (!kept || met.includes(kept)) return null;
    this.spans.splice(from, met.length, kept);
    return kept;
  }

  /** The index in `all()` of the finding that covers [start, end), or -1. */
  holderOf(start: number, end: number): number {
    const at = this.insertionIndex(start + 1) - 1;
    return at >= 0 && this.spans[at]!.end >= end ? at : -1;
  }

  private insertionIndex(start: number): number {
    let low = 0;
    let high = this.spans.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (this.spans[mid]!.start < start) low = mid + 1;
      else high = mid;
    }
    return low;
  }
}

const isRule = (c: Candidate) => c.source === 'rule';
// Strictly: of two findings of the same span, the rule's type is the one the user asked for.
const holds = (outer: Candidate, inner: Candidate) =>
  outer.start <= inner.start && inner.end <= outer.end && outer.end - outer.start > inner.end - inner.start;

// The same span, found with more confidence: the value found again where a finder saw only a first name.
const outweighs = (found: Candidate, other: Candidate) => found.start === other.start && found.end === other.end && found.confidence > other.confidence;

/**
 * What takes the place of the findings `met` that `candidate` overlaps: one finding, or null when
 * they stay as they are.
 */
function settle(candidate: Candidate, met: Candidate[], overPieces: boolean): Candidate | null {
  const rule = isRule(candidate) ? candidate : met.find(isRule);
  if (!rule) return overPieces && met.every((m) => holds(candidate, m) || outweighs(candidate, m)) ? candidate : null;
  if (!isRule(candidate) && met.some((m) => !isRule(m))) return null;
  if (isRule(candidate) && met.length === 1 && !isRule(met[0]!) && holds(met[0]!, candidate)) return met[0]!;
  if (!isRule(candidate) && met.every((m) => holds(candidate, m))) return candidate;
  const all = [candidate, ...met];
  return { ...rule, start: Math.min(...all.map((c) => c.start)), end: Math.max(...all.map((c) => c.end)) };
}
