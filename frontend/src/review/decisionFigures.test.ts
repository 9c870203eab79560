// The review's figures (status counts, the anonymize bar's counts, the custom labels, the
// residual-risk key) follow each store change instead of walking the list again: after
// every change they must equal a fresh walk of the list the store holds.
import { beforeEach, describe, expect, it } from "vitest";
import { countReady, readyCountsOf } from "@/anonymize/inclusion";
import type { Detection } from "@/lib/api/types";
import { ListFigure, noteListChange, statusCounts, statusCountsOf } from "@/lib/detectionChanges";
import { useDetectionStore } from "@/stores/detection";
import { resetStores } from "@/test/resetStores";
import { detectionLabels, detectionLabelsOf } from "@/workspace/ReviewLayout";
import { riskKeyOf, riskSignature } from "./residualRisk";

const TYPES = ["PERSON", "EMAIL", "DATE", "ADDRESS", "OTHER"];
const LABELS = ["Aktenzeichen", "Case", "Zimmer"];

/** A long list of mixed records: every type, three custom labels, confidences around the threshold. */
function longList(count: number): Detection[] {
  return Array.from({ length: count }, (_, i) => {
    const type = TYPES[i % TYPES.length]!;
    return {
      id: `d${i}`,
      start: i * 10,
      end: i * 10 + 5,
      text: "xxxxx",
      pii_type: type,
      confidence: ((i * 37) % 100) / 100,
      source: "ner",
      status: i % 11 === 0 ? "confirmed" : i % 13 === 0 ? "rejected" : "pending",
      ...(type === "OTHER" && i % 3 !== 0 && { metadata_json: JSON.stringify({ custom_label: LABELS[i % LABELS.length] }) }),
    };
  });
}

const store = () => useDetectionStore.getState();
const list = () => store().detections;

interface Filters {
  types: string[];
  threshold: number;
  disabled: string[];
}

const ALL_ON: Filters = { types: TYPES, threshold: 0.5, disabled: [] };

/** Every figure as the store's list gives it, next to the same figure from a walk of the list. */
function figures(filters: Filters) {
  const detections = list();
  return {
    kept: {
      status: statusCountsOf(detections),
      ready: readyCountsOf(detections, filters.types, filters.threshold, filters.disabled),
      labels: detectionLabelsOf(detections),
    },
    walked: {
      status: statusCounts(detections),
      ready: countReady(detections, filters.types, filters.threshold, filters.disabled),
      labels: detectionLabels(detections),
    },
  };
}

const far = () => list()[list().length - 7]!;

beforeEach(() => {
  resetStores();
  store()._replaceDetections(longList(3000));
});

describe("figures kept over the detection list", () => {
  // Each case is a sequence of store changes; the figures are read after each one, under filters
  // that change between steps too.
  it.each<[string, Array<[() => void, Filters?]>]>([
    ["a confirmation far down the list", [[() => store()._updateDetection(far().id, { status: "confirmed" })]]],
    ["a rejection, then the same record confirmed", [[() => store()._updateDetection(far().id, { status: "rejected" })], [() => store()._updateDetection(far().id, { status: "confirmed" })]]],
    [
      "a record reclassified to a new custom label, then back to a plain type",
      [
        [() => store()._updateDetection("d1", { pii_type: "OTHER", metadata_json: JSON.stringify({ custom_label: "Neu" }) })],
        [() => store()._updateDetection("d1", { pii_type: "PERSON", metadata_json: undefined })],
      ],
    ],
    ["bulk accept of every pending record", [[() => store()._bulkUpdateStatus(list().filter((d) => d.status === "pending").map((d) => d.id), "confirmed")]]],
    ["bulk reset under a stricter threshold", [[() => store()._bulkUpdateStatus(list().map((d) => d.id), "pending"), { ...ALL_ON, threshold: 0.8 }]]],
    [
      "a manual mark with a label of its own, then confirmed",
      [
        [() => store()._addDetection({ ...longList(1)[0]!, id: "manual", start: 5, end: 8, pii_type: "OTHER", metadata_json: JSON.stringify({ custom_label: "Hand" }) })],
        [() => store()._updateDetection("manual", { status: "confirmed" })],
      ],
    ],
    ["decisions under filters switched between them", [[() => store()._updateDetection("d20", { status: "confirmed" }), { types: ["PERSON"], threshold: 0.3, disabled: ["Case"] }], [() => store()._updateDetection("d21", { status: "rejected" }), { ...ALL_ON, disabled: ["Zimmer"] }]]],
    ["two decisions before the figures are read again", [[() => (store()._updateDetection("d5", { status: "confirmed" }), store()._updateDetection("d6", { status: "rejected" }))]]],
    ["more decisions before a read than are followed", [[() => list().slice(100, 140).forEach((d) => store()._updateDetection(d.id, { status: "rejected" }))]]],
    ["a list replaced after a decision", [[() => store()._updateDetection("d2", { status: "confirmed" })], [() => store()._replaceDetections(longList(2500).map((d) => ({ ...d, status: "rejected" })))]]],
    [
      "streamed batches written at once, one dropped by an overlap, after a decision",
      [
        [() => store()._updateDetection("d4", { status: "confirmed" })],
        [
          () =>
            store()._addDetectionBatches([
              [
                { start: 50_000, end: 50_004, text: "xxxx", pii_type: "OTHER", confidence: 0.9, source: "rule" },
                { start: 50_010, end: 50_014, text: "xxxx", pii_type: "PERSON", confidence: 0.3, source: "ner" },
              ],
              [{ start: 50_011, end: 50_014, text: "xxx", pii_type: "DATE", confidence: 0.9, source: "ner" }],
            ]),
        ],
        [() => store()._addDetections("ner", [{ start: 60_000, end: 60_004, text: "xxxx", pii_type: "EMAIL", confidence: 0.6, source: "pattern" }]), { ...ALL_ON, disabled: ["Case"] }],
      ],
    ],
    ["a streamed batch after a decision", [[() => store()._updateDetection("d3", { status: "rejected" })], [() => store()._addDetections("ner", [{ start: 40_000, end: 40_004, text: "xxxx", pii_type: "DATE", confidence: 0.9, source: "ner" }])]]],
  ])("%s", (_case, steps) => {
    figures(ALL_ON);
    for (const [change, filters = ALL_ON] of steps) {
      change();
      const { kept, walked } = figures(filters);
      expect(kept).toEqual(walked);
    }
  });

  it("changes the residual-risk key with the risk signature, and a decision elsewhere leaves it", () => {
    const date = list().find((d) => d.pii_type === "DATE")!;
    const person = list().find((d) => d.pii_type === "PERSON" && d.status === "pending")!;
    const decisions: Array<() => void> = [
      () => store()._updateDetection(person.id, { status: "confirmed" }),
      () => store()._updateDetection(date.id, { status: "rejected" }),
      () => store()._updateDetection(date.id, { confidence: 0.99 }),
      () => store()._updateDetection(person.id, { pii_type: "ADDRESS" }),
      () => store()._bulkUpdateStatus([person.id], "confirmed"),
      () => store()._addDetection({ ...date, id: "manual-date", start: 1, end: 2 }),
      () => store()._addDetection({ ...person, id: "manual-person", start: 3, end: 4 }),
    ];
    let key = riskKeyOf(list());
    let signature = riskSignature(list());
    for (const decision of decisions) {
      decision();
      expect(riskKeyOf(list()) !== key, `after ${decision.toString()}`).toBe(riskSignature(list()) !== signature);
      key = riskKeyOf(list());
      signature = riskSignature(list());
    }
    // A list that came anew with other statuses is walked: its key differs.
    store()._replaceDetections(list().map((d) => (d.pii_type === "DATE" ? { ...d, status: "pending" as const } : d)));
    expect(riskKeyOf(list())).not.toBe(key);
  });
});

describe("ListFigure", () => {
  it("walks a list once and then follows the noted changes, until a list comes another way", () => {
    let walks = 0;
    const sum = new ListFigure<number>(
      (detections) => {
        walks += 1;
        return detections.reduce((total, d) => total + d.confidence, 0);
      },
      (total, removed, added) => total - removed.reduce((t, d) => t + d.confidence, 0) + added.reduce((t, d) => t + d.confidence, 0),
    );
    const first = longList(10);
    expect(sum.of(first)).toBeCloseTo(first.reduce((t, d) => t + d.confidence, 0));
    const second = first.map((d, i) => (i === 4 ? { ...d, confidence: 1 } : d));
    noteListChange(second, first, [first[4]!], [second[4]!]);
    const third = [...second, { ...first[0]!, id: "new", confidence: 0.25 }];
    noteListChange(third, second, [], [third[10]!]);
    expect(sum.of(third)).toBeCloseTo(third.reduce((t, d) => t + d.confidence, 0));
    expect(walks).toBe(1);
    expect(sum.of([...third])).toBeCloseTo(third.reduce((t, d) => t + d.confidence, 0));
    expect(walks).toBe(2);
  });
});
