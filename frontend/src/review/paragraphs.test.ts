import { describe, expect, it } from "vitest";
import { useDetectionStore } from "@/stores/detection";
import { resetStores } from "@/test/resetStores";
import {
  appendToParagraphLists,
  detectionsByParagraph,
  followParagraphLists,
  paragraphAt,
  patchParagraphLists,
  reuseUnchangedLists,
  segmentParagraph,
  splitParagraphs,
} from "./paragraphs";
import { detection } from "./testDetections";

describe("splitParagraphs", () => {
  it.each([
    ["", [[0, 0, ""]]],
    ["one", [[0, 3, "one"]]],
    ["a\nb", [[0, 1, "a"], [2, 3, "b"]]],
    ["a\n\nb\n", [[0, 1, "a"], [2, 2, ""], [3, 4, "b"], [5, 5, ""]]],
    ["a\r\nb", [[0, 2, "a\r"], [3, 4, "b"]]],
  ])("%j", (text, expected) => {
    const paragraphs = splitParagraphs(text);
    expect(paragraphs.map((p) => [p.start, p.end, p.text])).toEqual(expected);
    expect(paragraphs.map((p) => p.index)).toEqual(expected.map((_, i) => i));
  });
});

describe("splitParagraphs of lines longer than the budget", () => {
  it.each([
    ["a line cut after a blank", "alpha beta gamma delta", [[0, 11, "alpha beta "], [11, 22, "gamma delta"]]],
    ["the pieces end at the line feed", "abcdefghij\nxy", [[0, 8, "abcdefgh"], [8, 10, "ij"], [11, 13, "xy"]]],
    ["a CR stays with its piece", "abcdefghij\r\nxy", [[0, 8, "abcdefgh"], [8, 11, "ij\r"], [12, 14, "xy"]]],
    ["an emoji stays whole", "abcdefg😀hij", [[0, 7, "abcdefg"], [7, 12, "😀hij"]]],
  ])("%s", (_name, text, expected) => {
    const paragraphs = splitParagraphs(text, 8 + (text.includes(" ") ? 4 : 0));
    expect(paragraphs.map((p) => [p.start, p.end, p.text])).toEqual(expected);
    // The offsets are the text's: each piece is the text between them.
    for (const paragraph of paragraphs) expect(text.slice(paragraph.start, paragraph.end)).toBe(paragraph.text);
  });

  it("lists a detection across a cut in both pieces, and finds each offset in its piece", () => {
    const paragraphs = splitParagraphs("alpha beta gamma delta", 12);
    const across = detection({ start: 6, end: 16 });
    expect(detectionsByParagraph(paragraphs, [across]).map((list) => list.length)).toEqual([1, 1]);
    expect([10, 11, 21].map((offset) => paragraphAt(paragraphs, offset))).toEqual([0, 1, 1]);
    expect(segmentParagraph(paragraphs[1]!.text, paragraphs[1]!.start, [across]).map((s) => [s.kind, s.text])).toEqual([
      ["detection", "gamma"],
      ["text", " delta"],
    ]);
  });
});

describe("paragraphAt", () => {
  const paragraphs = splitParagraphs("ab\n\ncd\nef");
  it.each([
    [0, 0],
    [2, 0],
    [3, 1],
    [4, 2],
    [6, 2],
    [7, 3],
    [99, 3],
  ])("offset %i lies in paragraph %i", (offset, index) => {
    expect(paragraphAt(paragraphs, offset)).toBe(index);
  });
});

describe("detectionsByParagraph", () => {
  it("lists a detection across a line break in both paragraphs, and one starting on the line feed only in the next", () => {
    const paragraphs = splitParagraphs("Anna\nBerg\n\nCarl");
    const across = detection({ start: 2, end: 7 });
    const onFeed = detection({ start: 4, end: 6 });
    const last = detection({ start: 11, end: 15 });
    const lists = detectionsByParagraph(paragraphs, [last, onFeed, across]);
    expect(lists.map((list) => list.map((d) => d.id))).toEqual([[across.id], [across.id, onFeed.id], [], [last.id]]);
  });

  it("keeps the old list object of a paragraph whose detections did not change", () => {
    const paragraphs = splitParagraphs("a\nb");
    const first = detection({ start: 0, end: 1 });
    const second = detection({ start: 2, end: 3 });
    const before = detectionsByParagraph(paragraphs, [first, second]);
    const confirmed = { ...second, status: "confirmed" as const };
    const after = reuseUnchangedLists(before, detectionsByParagraph(paragraphs, [first, confirmed]));
    expect(after[0]).toBe(before[0]);
    expect(after[1]).not.toBe(before[1]);
  });
});

describe("patchParagraphLists", () => {
  const paragraphs = splitParagraphs("Anna\nBerg\n\nCarl");
  const across = detection({ id: "across", start: 2, end: 7 });
  const last = detection({ id: "last", start: 11, end: 15 });
  const lone = detection({ id: "lone", start: 5, end: 6 });
  const before = [across, lone, last];
  const lists = detectionsByParagraph(paragraphs, before);

  it("puts a decided detection into every paragraph it touches and copies only those lists", () => {
    const confirmed = { ...across, status: "confirmed" as const };
    const after = [confirmed, lone, last];
    const patched = patchParagraphLists(paragraphs, before, lists, after)!;
    expect(patched).toEqual(detectionsByParagraph(paragraphs, after));
    expect(patched[0]).not.toBe(lists[0]);
    expect(patched[1]).not.toBe(lists[1]);
    expect(patched[1]![1]).toBe(lone);
    expect(patched[3]).toBe(lists[3]);
    expect(lists[0]![0]).toBe(across);
  });

  it.each([
    ["a detection moved", [across, { ...lone, start: 6, end: 8 }, last]],
    ["a detection added", [...before, detection({ start: 12, end: 13 })]],
    ["a detection removed", [across, last]],
    ["another detection in its place", [across, detection({ start: 5, end: 6 }), last]],
  ])("gives up when %s", (_, after) => {
    expect(patchParagraphLists(paragraphs, before, lists, after)).toBeNull();
  });
});

describe("appendToParagraphLists", () => {
  const paragraphs = splitParagraphs("Anna\nBerg\n\nCarl Dora");
  const across = detection({ id: "across", start: 2, end: 7 });
  const last = detection({ id: "last", start: 11, end: 15 });
  const before = [across, last];
  const lists = detectionsByParagraph(paragraphs, before);

  // Whatever a batch brings, the lists are those a sweep over the whole list gives.
  it.each([
    ["one after the others", [detection({ start: 16, end: 20 })]],
    ["one before the others, across a line break", [detection({ start: 0, end: 6 })]],
    ["one starting where another starts", [detection({ start: 11, end: 13 }), detection({ start: 2, end: 4 })]],
    ["one starting on a line feed", [detection({ start: 4, end: 6 })]],
    ["a batch out of order", [detection({ start: 16, end: 20 }), detection({ start: 12, end: 14 }), detection({ start: 0, end: 2 })]],
    ["an empty span", [detection({ start: 12, end: 12 })]],
  ])("%s", (_, added) => {
    const after = [...before, ...added];
    const appended = appendToParagraphLists(paragraphs, before, lists, after)!;
    expect(appended.map((list) => list.map((d) => d.id))).toEqual(detectionsByParagraph(paragraphs, after).map((list) => list.map((d) => d.id)));
    // The lists given stay as they were.
    expect(lists).toEqual(detectionsByParagraph(paragraphs, before));
  });

  it("copies only the lists that take a detection", () => {
    const appended = appendToParagraphLists(paragraphs, before, lists, [...before, detection({ start: 16, end: 20 })])!;
    expect(appended[0]).toBe(lists[0]);
    expect(appended[1]).toBe(lists[1]);
    expect(appended[3]).not.toBe(lists[3]);
  });

  it.each([
    ["nothing was added", before],
    ["a detection was removed", [across]],
    ["an earlier detection changed", [{ ...across, status: "confirmed" as const }, last, detection({ start: 16, end: 20 })]],
    ["the list was replaced", [detection({ start: 2, end: 7 }), detection({ start: 11, end: 15 }), detection({ start: 16, end: 20 })]],
  ])("gives up when %s", (_, after) => {
    expect(appendToParagraphLists(paragraphs, before, lists, after)).toBeNull();
  });
});

describe("segmentParagraph", () => {
  const text = "Hello Anna Berg!";
  const shape = (segments: ReturnType<typeof segmentParagraph>) =>
    segments.map((s) => (s.kind === "text" ? s.text : `[${s.text}:${s.detection.id}]`)).join("");

  it("gives overlapping characters to the detection that starts first", () => {
    const name = detection({ id: "name", start: 106, end: 115 });
    const surname = detection({ id: "surname", start: 111, end: 115 });
    const greeting = detection({ id: "greeting", start: 100, end: 108 });
    expect(shape(segmentParagraph(text, 100, [greeting, name, surname]))).toBe("[Hello An:greeting][na Berg:name]!");
  });

  it("clips detections from other paragraphs and keeps absolute offsets", () => {
    const crossing = detection({ id: "c", start: 95, end: 105 });
    const segments = segmentParagraph(text, 100, [crossing]);
    expect(shape(segments)).toBe("[Hello:c] Anna Berg!");
    expect(segments.map((s) => [s.start, s.end])).toEqual([[100, 105], [105, 116]]);
  });

  it("skips a detection wholly covered by an earlier one", () => {
    const outer = detection({ id: "outer", start: 6, end: 15 });
    const inner = detection({ id: "inner", start: 7, end: 10 });
    expect(shape(segmentParagraph(text, 0, [outer, inner]))).toBe("Hello [Anna Berg:outer]!");
  });
});

describe("followParagraphLists", () => {
  const paragraphs = splitParagraphs("Anna\nBerg\n\nCarl Dora");
  const across = detection({ id: "across", start: 2, end: 7 });
  const lone = detection({ id: "lone", start: 5, end: 6 });
  const last = detection({ id: "last", start: 11, end: 15 });
  const store = () => useDetectionStore.getState();

  /** The store's list before and after the changes, which the store notes as it notes decisions. */
  function decided(change: () => void) {
    resetStores();
    store()._replaceDetections([across, lone, last]);
    const before = store().detections;
    change();
    return { before, after: store().detections };
  }

  // Whatever the decisions, the lists are those a sweep over the whole list gives.
  it.each<[string, () => void]>([
    ["a record across a line break decided", () => store()._updateDetection("across", { status: "confirmed" })],
    ["two decisions in a row on one record", () => (store()._updateDetection("lone", { status: "rejected" }), store()._updateDetection("lone", { status: "confirmed" }))],
    ["a bulk decision", () => store()._bulkUpdateStatus(["across", "last"], "confirmed")],
    ["a mark by hand starting where another starts", () => store()._addDetection(detection({ id: "hand", start: 11, end: 13 }))],
    ["a mark by hand, then decided", () => (store()._addDetection(detection({ id: "hand", start: 0, end: 6 })), store()._updateDetection("hand", { status: "rejected" }))],
    [
      "streamed batches out of order, one with a line feed, after a decision",
      () => (
        store()._updateDetection("last", { status: "confirmed" }),
        store()._addDetectionBatches([
          [{ start: 16, end: 20, text: "Dora", pii_type: "PERSON", confidence: 0.9, source: "ner" }],
          [{ start: 0, end: 2, text: "An", pii_type: "PERSON", confidence: 0.9, source: "ner" }, { start: 8, end: 10, text: "g\n", pii_type: "PERSON", confidence: 0.4, source: "ner" }],
        ])
      ),
    ],
  ])("%s", (_, change) => {
    const { before, after } = decided(change);
    const lists = detectionsByParagraph(paragraphs, before);
    const followed = followParagraphLists(paragraphs, before, lists, after)!;
    expect(followed.map((list) => list.map((d) => d.id))).toEqual(detectionsByParagraph(paragraphs, after).map((list) => list.map((d) => d.id)));
    expect(followed).toEqual(detectionsByParagraph(paragraphs, after));
    // The lists given stay as they were, and a paragraph the change did not touch keeps its list.
    expect(lists).toEqual(detectionsByParagraph(paragraphs, before));
    expect(followed[2]).toBe(lists[2]);
  });

  it.each<[string, () => void]>([
    ["a record moved", () => store()._updateDetection("lone", { start: 6, end: 8 })],
    ["the list replaced", () => store()._replaceDetections([...store().detections])],
  ])("gives up when %s", (_, change) => {
    const { before, after } = decided(change);
    expect(followParagraphLists(paragraphs, before, detectionsByParagraph(paragraphs, before), after)).toBeNull();
  });
});
