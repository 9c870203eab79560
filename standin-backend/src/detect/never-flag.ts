import type { DetectionRule } from '../../../frontend/src/lib/api/types.ts';

/** Where a never-flag rule matches the text, in the offsets the findings have. */
export interface Occurrence {
  start: number;
  end: number;
  rule: DetectionRule;
}

/**
 * What the never-flag rules dismiss: a finding that lies within an occurrence of a rule's term
 * ("Weber" and "Hoffmann" of the firm "Weber Hoffmann"), and for a rule that matches inside words
 * (whole-word off), also a finding that holds an occurrence. Under whole-word matching a finding
 * that holds more than the term ("10115 Berlin" for "Berlin") stays: it is more than the user allowed.
 */
export class NeverFlag {
  // By the type a rule is limited to; null holds the rules for every type.
  private readonly byType = new Map<string | null, Occurrences>();

  constructor(occurrences: readonly Occurrence[]) {
    const grouped = new Map<string | null, Occurrence[]>();
    for (const occurrence of occurrences) {
      const type = occurrence.rule.pii_type;
      const list = grouped.get(type);
      if (list) list.push(occurrence);
      else grouped.set(type, [occurrence]);
    }
    for (const [type, list] of grouped) this.byType.set(type, new Occurrences(list));
  }

  /** The rule that dismisses a finding of this span and type, if any. */
  dismisser(start: number, end: number, type: string): DetectionRule | null {
    for (const group of [this.byType.get(null), this.byType.get(type)]) {
      const rule = group?.holding(start, end) ?? group?.heldBy(start, end);
      if (rule) return rule;
    }
    return null;
  }
}

const matchesInsideWords = (rule: DetectionRule) => rule.rule_type === 'term' && !rule.whole_word;

class Occurrences {
  private readonly sorted: Occurrence[];
  /** Per position, the occurrence reaching furthest among those that start there or before. */
  private readonly furthest: number[];

  constructor(occurrences: Occurrence[]) {
    this.sorted = [...occurrences].sort((a, b) => a.start - b.start);
    this.furthest = [];
    this.sorted.forEach((occurrence, i) => {
      const before = i > 0 ? this.furthest[i - 1]! : -1;
      this.furthest.push(before >= 0 && this.sorted[before]!.end >= occurrence.end ? before : i);
    });
  }

  /** A rule one of whose occurrences holds [start, end). */
  holding(start: number, end: number): DetectionRule | null {
    const last = this.firstStartingAfter(start) - 1;
    if (last < 0) return null;
    const widest = this.sorted[this.furthest[last]!]!;
    return widest.end >= end ? widest.rule : null;
  }

  /** A rule matching inside words one of whose occurrences lies within [start, end). */
  heldBy(start: number, end: number): DetectionRule | null {
    for (let i = this.firstStartingAfter(start - 1); i < this.sorted.length && this.sorted[i]!.start < end; i++) {
      const occurrence = this.sorted[i]!;
      if (occurrence.end <= end && matchesInsideWords(occurrence.rule)) return occurrence.rule;
    }
    return null;
  }

  /** The index of the first occurrence starting after `at`. */
  private firstStartingAfter(at: number): number {
    let low = 0;
    let high = this.sorted.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (this.sorted[mid]!.start <= at) low = mid + 1;
      else high = mid;
    }
    return low;
  }
}
