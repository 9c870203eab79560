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

/** Spans sorted by start, each with the largest end up to it. */
class SortedRun {
  readonly starts: number[];
  readonly ends: number[];
  // reach[i]: the largest end among the spans 0..i, so a backward walk stops at the first span
  // from which nothing earlier can reach the candidate.
  private readonly reach: number[];

  constructor(starts: number[] = [], ends: number[] = []) {
    this.starts = starts;
    this.ends = ends;
    this.reach = new Array<number>(ends.length);
    for (let k = 0; k < ends.length; k++) this.reach[k] = k === 0 ? ends[k]! : Math.max(this.reach[k - 1]!, ends[k]!);
  }

  get size(): number {
    return this.starts.length;
  }

  overlapsAny(candidate: Span): boolean {
    for (let i = this.firstStartingAtOrAfter(candidate.end) - 1; i >= 0 && this.reach[i]! > candidate.start; i--) {
      if (overlapsMoreThanHalf(candidate, { start: this.starts[i]!, end: this.ends[i]! })) return true;
    }
    return false;
  }

  /** This run and the other merged: linear in both. */
  merged(other: SortedRun): SortedRun {
    const total = this.size + other.size;
    const starts = new Array<number>(total);
    const ends = new Array<number>(total);
    let i = 0;
    let j = 0;
    for (let k = 0; k < total; k++) {
      if (j >= other.size || (i < this.size && this.starts[i]! <= other.starts[j]!)) {
        starts[k] = this.starts[i]!;
        ends[k] = this.ends[i++]!;
      } else {
        starts[k] = other.starts[j]!;
        ends[k] = other.ends[j++]!;
      }
    }
    return new SortedRun(starts, ends);
  }

  static of(spans: readonly Span[]): SortedRun {
    const sorted = [...spans].sort((a, b) => a.start - b.start);
    return new SortedRun(
      sorted.map((span) => span.start),
      sorted.map((span) => span.end),
    );
  }

  private firstStartingAtOrAfter(offset: number): number {
    let low = 0;
    let high = this.starts.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (this.starts[middle]! < offset) low = middle + 1;
      else high = middle;
    }
    return low;
  }
}

// A small run takes the newest spans and is merged into the large one only when it has grown to a
// share of it, so that adding a batch costs about its own size rather than every held span.
const RECENT_SHARE = 8;
const RECENT_MINIMUM = 256;

export class OrderedSpans {
  private held = new SortedRun();
  private recent = new SortedRun();

  static from(spans: readonly Span[]): OrderedSpans {
    const ordered = new OrderedSpans();
    ordered.held = SortedRun.of(spans);
    return ordered;
  }

  get size(): number {
    return this.held.size + this.recent.size;
  }

  /** Whether any held span overlaps the candidate by strictly more than half of the shorter. */
  overlapsAny(candidate: Span): boolean {
    if (candidate.end <= candidate.start) return false;
    return this.held.overlapsAny(candidate) || this.recent.overlapsAny(candidate);
  }

  insertAll(spans: readonly Span[]): void {
    if (spans.length === 0) return;
    this.recent = this.recent.merged(SortedRun.of(spans));
    if (this.recent.size > Math.max(RECENT_MINIMUM, this.held.size / RECENT_SHARE)) {
      this.held = this.held.merged(this.recent);
      this.recent = new SortedRun();
    }
  }
}
