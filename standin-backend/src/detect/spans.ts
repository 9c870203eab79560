import type { Candidate } from './candidate.ts';

/** Accepted findings, kept sorted by start; no two of them overlap. */
export class SpanSet {
  private readonly spans: Candidate[] = [];

  overlaps(start: number, end: number): boolean {
    const i = this.insertionIndex(start);
    const before = this.spans[i - 1];
    const after = this.spans[i];
    return (before !== undefined && before.end > start) || (after !== undefined && after.start < end);
  }

  add(candidate: Candidate): boolean {
    if (this.overlaps(candidate.start, candidate.end)) return false;
    this.spans.splice(this.insertionIndex(candidate.start), 0, candidate);
    return true;
  }

  /**
   * Accepts the candidates that do not collide with what is already there, the strongest first:
   * longer spans before shorter ones, then higher confidence. Returns the accepted ones by position.
   */
  addAll(candidates: Candidate[]): Candidate[] {
    const ranked = [...candidates].sort((a, b) => b.end - b.start - (a.end - a.start) || b.confidence - a.confidence || a.start - b.start);
    return ranked.filter((c) => this.add(c)).sort((a, b) => a.start - b.start);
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
