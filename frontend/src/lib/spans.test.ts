import { describe, expect, it } from "vitest";
import { OrderedSpans, overlapsMoreThanHalf, type Span } from "./spans";

// A small deterministic generator, so a failure can be replayed.
function generator(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2 ** 31;
    return state / 2 ** 31;
  };
}

function randomSpan(next: () => number): Span {
  const start = Math.floor(next() * 500);
  // Mostly short spans, now and then a long one that covers many others.
  const length = next() < 0.05 ? Math.floor(next() * 300) : Math.floor(next() * 12);
  return { start, end: start + length };
}

describe("OrderedSpans", () => {
  // Small batches stay in the newest spans; large ones push them into the held ones, so both
  // places and the move between them are compared.
  it.each([
    { batches: 10, batchSize: 20, rounds: 50 },
    { batches: 12, batchSize: 150, rounds: 4 },
  ])("answers like a comparison with every held span ($batches batches of up to $batchSize)", ({ batches, batchSize, rounds }) => {
    const next = generator(42);
    for (let round = 0; round < rounds; round++) {
      const held: Span[] = [];
      const spans = new OrderedSpans();
      for (let batch = 0; batch < batches; batch++) {
        const added = Array.from({ length: 1 + Math.floor(next() * batchSize) }, () => randomSpan(next));
        for (const candidate of Array.from({ length: 30 }, () => randomSpan(next))) {
          const expected = held.some((span) => overlapsMoreThanHalf(candidate, span));
          expect(spans.overlapsAny(candidate), JSON.stringify({ candidate, round, batch })).toBe(expected);
        }
        spans.insertAll(added);
        held.push(...added);
      }
      expect(spans.size).toBe(held.length);
    }
  });
});
