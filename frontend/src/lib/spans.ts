// Text spans kept in order of their start, so that an overlap test looks only at the spans that
// can reach the candidate instead of at every stored one.

export interface Span {
  start: number;
  end: number;
}

/** Whether the two spans share strictly more than half of the shorter one. */
export function overlapsMoreThanHalf(a: Span, b: Span): boolean {
  const overlap = Math.min(a.end, b.end) - Math.max(a.start, b.start);
  const shorter = Math.min(a.end - a.start, b.end - b.start);
  return overlap > 0 && shorter > 0 && overlap > 0.5 * shorter;
}

export class OrderedSpans {
  private starts: number[] = [];
  private ends: number[] = [];
  // reach[i]: the largest end among the spans 0..i, so a backward walk stops at the first span
  // from which nothing earlier can reach the candidate.
  private reach: number[] = [];

  static from(spans: readonly Span[]): OrderedSpans {
    const ordered = new OrderedSpans();
    ordered.insertAll(spans);
    return ordered;
  }

  get size(): number {
    return this.starts.length;
  }

  /** Whether any held span overlaps the candidate by strictly more than half of the shorter. */
  overlapsAny(candidate: Span): boolean {
    if (candidate.end <= candidate.start) return false;
    for (let i = this.firstStartingAtOrAfter(candidate.end) - 1; i >= 0 && this.reach[i] > candidate.start; i--) {
      if (overlapsMoreThanHalf(candidate, { start: this.starts[i], end: this.ends[i] })) return true;
    }
    return false;
  }

  /** Merges the spans in: linear in the held spans, plus sorting the new ones. */
  insertAll(spans: readonly Span[]): void {
    if (spans.length === 0) return;
    const added = [...spans].sort((a, b) => a.start - b.start);
    const total = this.starts.length + added.length;
    const starts = new Array<number>(total);
    const ends = new Array<number>(total);
    let i = 0;
    let j = 0;
    for (let k = 0; k < total; k++) {
      if (j >= added.length || (i < this.starts.length && this.starts[i] <= added[j].start)) {
        starts[k] = this.starts[i];
        ends[k] = this.ends[i++];
      } else {
        starts[k] = added[j].start;
        ends[k] = added[j++].end;
      }
    }
    const reach = new Array<number>(total);
    for (let k = 0; k < total; k++) reach[k] = k === 0 ? ends[k] : Math.max(reach[k - 1], ends[k]);
    this.starts = starts;
    this.ends = ends;
    this.reach = reach;
  }

  private firstStartingAtOrAfter(offset: number): number {
    let low = 0;
    let high = this.starts.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (this.starts[middle] < offset) low = middle + 1;
      else high = middle;
    }
    return low;
  }
}
