// A review decision changes one record of a list that may hold 20,000, yet every decision makes a
// new list. Figures kept over the whole list (counts, labels) follow the records a decision swapped
// instead of walking the list again; a list that came any other way (a run, a reload) is walked once.
import type { Detection } from "@/lib/api/types";

type List = readonly Detection[];

interface NotedChange {
  from: List;
  removed: readonly Detection[];
  added: readonly Detection[];
}

/** One noted step: `to` is `from` with the `removed` records taken out and the `added` ones put in. */
export interface ListChange extends NotedChange {
  to: List;
}

const changes = new WeakMap<List, NotedChange>();

// Decisions that come faster than a consumer renders pile up; a figure further behind walks the
// list anew. The bound also keeps the lists of older decisions from being held by the newest.
const MAX_STEPS = 16;

/** Records that `list` is `from` with the `removed` records taken out and the `added` ones put in. */
export function noteListChange(list: List, from: List, removed: readonly Detection[], added: readonly Detection[]): void {
  changes.set(list, { from, removed, added });
  let oldest = from;
  for (let steps = 1; steps < MAX_STEPS; steps += 1) {
    const change = changes.get(oldest);
    if (!change) return;
    oldest = change.from;
  }
  changes.delete(oldest);
}

/** The noted changes that lead from `from` to `to`, oldest first; undefined when there is no such path. */
export function changesBetween(from: List, to: List): ListChange[] | undefined {
  const path: ListChange[] = [];
  for (let list = to; list !== from; ) {
    const change = changes.get(list);
    if (!change || path.length === MAX_STEPS) return undefined;
    path.push({ ...change, to: list });
    list = change.from;
  }
  return path.reverse();
}

/**
 * A figure over a list of detections under some parameters (the filters in force, or none). It is
 * walked from scratch for a new list or new parameters, and otherwise brought up to date with the
 * records each decision removed and added since. `update` gives a new value, never changing the
 * one it is handed; parameters count as the same when each is the same object or number.
 */
export class ListFigure<T, P extends readonly unknown[] = []> {
  private last: { list: List; params: P; value: T } | undefined;

  constructor(
    private readonly compute: (list: List, ...params: P) => T,
    private readonly update: (value: T, removed: readonly Detection[], added: readonly Detection[], ...params: P) => T,
  ) {}

  of(list: List, ...params: P): T {
    const last = this.last;
    if (last?.list === list && sameParams(last.params, params)) return last.value;
    const path = last && sameParams(last.params, params) ? changesBetween(last.list, list) : undefined;
    const value = path && last ? path.reduce((value, change) => this.update(value, change.removed, change.added, ...params), last.value) : this.compute(list, ...params);
    this.last = { list, params, value };
    return value;
  }
}

function sameParams(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((value, index) => Object.is(value, b[index]));
}

export type StatusCounts = Readonly<Record<Detection["status"], number>>;

export function statusCounts(detections: List): StatusCounts {
  const counts = { pending: 0, confirmed: 0, rejected: 0 };
  for (const detection of detections) counts[detection.status] += 1;
  return counts;
}

const byStatus = new ListFigure<StatusCounts>(statusCounts, (counts, removed, added) => {
  const next = { ...counts };
  for (const detection of removed) next[detection.status] -= 1;
  for (const detection of added) next[detection.status] += 1;
  return next;
});

/** The list's pending, confirmed and rejected counts. */
export function statusCountsOf(detections: List): StatusCounts {
  return byStatus.of(detections);
}
