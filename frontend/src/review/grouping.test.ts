import { describe, expect, it } from "vitest";
import type { Detection } from "@/lib/api/types";
import { noteListChange } from "@/lib/detectionChanges";
import { ALL_PII_TYPES } from "@/lib/pii";
import { changedEntriesOf, foldClusters, followGroups, groupDetections, groupStatusCounts, longestText, type DetectionGroup } from "./grouping";
import { flattenSidebar, type RowCache } from "./sidebarRows";
import { detection, labelled } from "./testDetections";

const filters = { confidenceThreshold: 0.5, enabledTypes: [...ALL_PII_TYPES], disabledLabels: [] as string[] };

describe("groupDetections", () => {
  it("puts a pending detection under the threshold only into Possible PII, and a decided one into its group", () => {
    const low = detection({ start: 0, end: 1, confidence: 0.49 });
    const confirmedLow = detection({ start: 2, end: 3, confidence: 0.49, status: "confirmed" });
    const rejectedLow = detection({ start: 4, end: 5, confidence: 0.3, status: "rejected" });
    const groups = groupDetections([low, confirmedLow, rejectedLow], filters);
    expect(groups.possiblePii).toEqual([low]);
    expect(groups.typeGroups.map((g) => [g.type, g.detections.map((d) => d.id)])).toEqual([
      ["PERSON", [confirmedLow.id, rejectedLow.id]],
    ]);
    expect(groups.itemsVisible).toBe(2);
  });

  it("groups custom labels by label, hides a disabled label everywhere, and ignores the OTHER switch for labels", () => {
    const zeta = labelled("Zeta", { start: 0, end: 1 });
    const alpha = labelled("Alpha", { start: 2, end: 3 });
    const alphaLow = labelled("Alpha", { start: 4, end: 5, confidence: 0.1 });
    const plainOther = detection({ start: 6, end: 7, pii_type: "OTHER" });
    const withoutOther = { ...filters, enabledTypes: ALL_PII_TYPES.filter((t) => t !== "OTHER") };
    const groups = groupDetections([zeta, alpha, alphaLow, plainOther], withoutOther);
    expect(groups.typeGroups).toEqual([]);
    expect(groups.labelGroups.map((g) => [g.customLabel, g.type, g.detections.length])).toEqual([
      ["Alpha", "OTHER", 1],
      ["Zeta", "OTHER", 1],
    ]);
    expect(groups.possiblePii).toEqual([alphaLow]);

    const alphaOff = groupDetections([zeta, alpha, alphaLow, plainOther], { ...filters, disabledLabels: ["Alpha"] });
    expect(alphaOff.labelGroups.map((g) => g.customLabel)).toEqual(["Zeta"]);
    expect(alphaOff.possiblePii).toEqual([]);
    expect(alphaOff.typeGroups.map((g) => g.type)).toEqual(["OTHER"]);
  });

  it("orders type groups canonically and counts a cluster once per group it appears in", () => {
    const a1 = detection({ start: 10, end: 14, cluster_id: "anna" });
    const a2 = detection({ start: 30, end: 34, cluster_id: "anna" });
    const a3 = detection({ start: 50, end: 54, cluster_id: "anna" });
    const aOrg = detection({ start: 70, end: 74, cluster_id: "anna", pii_type: "ORGANIZATION" });
    const mail = detection({ start: 0, end: 5, pii_type: "EMAIL" });
    const groups = groupDetections([aOrg, a1, mail, a2, a3], filters);
    expect(groups.typeGroups.map((g) => g.type)).toEqual(["PERSON", "EMAIL", "ORGANIZATION"]);
    const person = groups.typeGroups[0]!;
    expect(person.entries).toHaveLength(1);
    expect(person.entries[0]!.kind === "cluster" && person.entries[0]!.occurrences.length).toBe(3);
    expect(groups.typeGroups[2]!.entries[0]!.kind).toBe("single");
    expect(groups.itemsVisible).toBe(3);
  });

  it("leaves out disabled types", () => {
    const groups = groupDetections([detection({ start: 0, end: 1, confidence: 0.1 }), detection({ start: 2, end: 3 })], {
      ...filters,
      enabledTypes: ["EMAIL"],
    });
    expect(groups).toMatchObject({ typeGroups: [], labelGroups: [], possiblePii: [], itemsVisible: 0 });
  });
});

describe("groupDetections with earlier groups", () => {
  const a1 = detection({ start: 0, end: 4, cluster_id: "anna" });
  const a2 = detection({ start: 10, end: 14, cluster_id: "anna" });
  const mail = detection({ start: 20, end: 25, pii_type: "EMAIL" });
  const list = [a1, a2, mail];
  const all = groupDetections(list, filters);
  const none = groupDetections(list, { ...filters, enabledTypes: [] }, all);
  const known = { ...none, typeGroups: all.typeGroups };

  it("keeps the groups whose detections are the same objects, also after they were hidden, with the same count", () => {
    expect(none.typeGroups).toEqual([]);
    const again = groupDetections(list, filters, known);
    expect(again.typeGroups.map((group, index) => group === all.typeGroups[index])).toEqual([true, true]);
    expect(again.itemsVisible).toBe(2);
  });

  it("folds a group anew once one of its detections changed", () => {
    const confirmed = { ...a2, status: "confirmed" as const };
    const again = groupDetections([a1, confirmed, mail], filters, known);
    expect(again.typeGroups[0]).not.toBe(all.typeGroups[0]);
    expect(again.typeGroups[0]!.entries[0]!.kind === "cluster" && again.typeGroups[0]!.entries[0]!.occurrences).toEqual([a1, confirmed]);
    expect(again.typeGroups[1]).toBe(all.typeGroups[1]);
    expect(again.itemsVisible).toBe(2);
  });
});

describe("foldClusters", () => {
  it("orders entries by first occurrence, clusters before singles at the same position", () => {
    const single = detection({ id: "single", start: 5, end: 6 });
    const later = detection({ id: "b2", start: 40, end: 41, cluster_id: "b" });
    const clusterB = detection({ id: "b1", start: 5, end: 6, cluster_id: "b" });
    const clusterA = detection({ id: "a1", start: 20, end: 21, cluster_id: "a" });
    const clusterA2 = detection({ id: "a2", start: 1, end: 2, cluster_id: "a" });
    const entries = foldClusters([single, later, clusterA, clusterB, clusterA2]);
    expect(entries.map((e) => (e.kind === "cluster" ? e.occurrences.map((o) => o.id).join("+") : e.detection.id))).toEqual([
      "a2+a1",
      "b1+b2",
      "single",
    ]);
  });

  it("shows a cluster with one occurrence as a single row", () => {
    expect(foldClusters([detection({ start: 0, end: 1, cluster_id: "lonely" })])[0]!.kind).toBe("single");
  });
});

it("longestText takes the longest occurrence, the first of equals", () => {
  const texts = ["Anna", "Anna B.", "Anna K."].map((text, i) => detection({ start: i, end: i + 1, text }));
  expect(longestText(texts)).toBe("Anna B.");
});

describe("followGroups", () => {
  const anna1 = detection({ start: 0, end: 4, cluster_id: "anna" });
  const mail = detection({ start: 10, end: 20, pii_type: "EMAIL" });
  const anna2 = detection({ start: 30, end: 34, cluster_id: "anna" });
  const low = detection({ start: 40, end: 44, confidence: 0.2 });
  const alpha = labelled("Alpha", { start: 50, end: 55 });
  const phone = detection({ start: 60, end: 70, pii_type: "PHONE_NUMBER" });
  const before = [anna1, mail, anna2, low, alpha, phone];
  const NONE: ReadonlySet<string> = new Set();
  const withoutPhone = { ...filters, enabledTypes: ALL_PII_TYPES.filter((t) => t !== "PHONE_NUMBER") };

  /** `from` with the records at `indices` changed by `patch`, noted as the store notes a decision. */
  function decided(indices: number[], patch: Partial<Detection>, from: Detection[] = before): Detection[] {
    const after = [...from];
    for (const index of indices) after[index] = { ...from[index]!, ...patch };
    noteListChange(after, from, indices.map((i) => from[i]!), indices.map((i) => after[i]!));
    return after;
  }

  const cases: { name: string; after: () => Detection[]; shown?: typeof filters; follows: boolean }[] = [
    { name: "a confirmation inside a group", after: () => decided([1], { status: "confirmed" }), follows: true },
    { name: "both occurrences of an entity rejected", after: () => decided([0, 2], { status: "rejected" }), follows: true },
    { name: "a labelled detection confirmed", after: () => decided([4], { status: "confirmed" }), follows: true },
    { name: "one occurrence confirmed, then rejected", after: () => decided([2], { status: "rejected" }, decided([2], { status: "confirmed" })), follows: true },
    { name: "a decision on a type switched off", after: () => decided([5], { status: "rejected" }), shown: withoutPhone, follows: true },
    { name: "possible PII confirmed into its group", after: () => decided([3], { status: "confirmed" }), follows: false },
    { name: "a reclassification to another type", after: () => decided([1], { pii_type: "PERSON" }), follows: false },
    { name: "an occurrence moved to another entity", after: () => decided([2], { cluster_id: "berta" }), follows: false },
    { name: "a mark added by hand", after: () => added(), follows: false },
    { name: "a list that came another way", after: () => before.map((d) => ({ ...d })), follows: false },
  ];

  function allGroups(groups: ReturnType<typeof groupDetections>): DetectionGroup[] {
    return [...groups.typeGroups, ...groups.labelGroups];
  }

  function countedAfresh(group: DetectionGroup) {
    return { confirmed: group.detections.filter((d) => d.status === "confirmed").length, pending: group.detections.filter((d) => d.status === "pending").length };
  }

  it("follows decision after decision, folded or unfolded, as grouping afresh would show them", () => {
    for (const unfolded of [NONE, new Set(["type:PERSON/cluster:anna"])]) {
      const cache: RowCache = new WeakMap();
      let list = before;
      let groups = groupDetections(list, filters);
      flattenSidebar(groups, NONE, unfolded, cache);
      for (const group of allGroups(groups)) groupStatusCounts(group);
      const steps: [number, Partial<Detection>][] = [
        [2, { status: "confirmed" }],
        [1, { status: "rejected" }],
        [0, { status: "confirmed" }],
        [2, { status: "pending" }],
        [1, { status: "confirmed" }],
      ];
      for (const [index, patch] of steps) {
        const next = decided([index], patch, list);
        groups = followGroups(groups, list, next, filters)!;
        list = next;
        expect(flattenSidebar(groups, NONE, unfolded, cache)).toEqual(flattenSidebar(groupDetections(list, filters), NONE, unfolded));
        for (const group of allGroups(groups)) expect(groupStatusCounts(group)).toEqual(countedAfresh(group));
      }
    }
  });

  it("finds the decided record's entry among entities and single records at the same places", () => {
    const bert1 = detection({ start: 100, end: 104, cluster_id: "bert" });
    const alone = detection({ start: 100, end: 103 });
    const carl = detection({ start: 115, end: 119, cluster_id: "carl" });
    const bert2 = detection({ start: 130, end: 134, cluster_id: "bert" });
    const late = detection({ start: 90, end: 94 });
    // Out of text order, as a mark by hand appended to the list stands.
    let list = [bert1, alone, carl, bert2, late];
    let groups = groupDetections(list, filters);
    const cache: RowCache = new WeakMap();
    flattenSidebar(groups, NONE, NONE, cache);
    for (const index of [1, 2, 3, 0, 4]) {
      const next = decided([index], { status: "confirmed" }, list);
      groups = followGroups(groups, list, next, filters)!;
      list = next;
      expect(groups).toEqual(groupDetections(list, filters));
      // The entry was found, not every entry followed: only it is new.
      const group = groups.typeGroups[0]!;
      const decidedEntry = group.entries.findIndex((entry) => (entry.kind === "single" ? [entry.detection] : entry.occurrences).includes(list[index]!));
      expect(changedEntriesOf(group)).toEqual([decidedEntry]);
      expect(flattenSidebar(groups, NONE, NONE, cache)).toEqual(flattenSidebar(groupDetections(list, filters), NONE, NONE));
    }
  });

  function added(): Detection[] {
    const mark = detection({ start: 80, end: 85 });
    const after = [...before, mark];
    noteListChange(after, before, [], [mark]);
    return after;
  }

  it.each(cases)("$name: the same groups as grouping afresh, or none", ({ after, shown = filters, follows }) => {
    const list = after();
    const groups = groupDetections(before, shown);
    // The headers have shown their counts, which the followed groups carry on.
    for (const group of allGroups(groups)) groupStatusCounts(group);
    const followed = followGroups(groups, before, list, shown);
    if (!follows) {
      expect(followed).toBeNull();
      return;
    }
    expect(followed).toEqual(groupDetections(list, shown));
    // The rows follow too, with the entity unfolded, as they would come from the groups afresh.
    const unfolded = new Set(["type:PERSON/cluster:anna"]);
    const cache: RowCache = new WeakMap();
    flattenSidebar(groups, NONE, unfolded, cache);
    expect(flattenSidebar(followed!, NONE, unfolded, cache)).toEqual(flattenSidebar(groupDetections(list, shown), NONE, unfolded));
    // And with every entity folded, where a changed entry's row is the only new one.
    const folded: RowCache = new WeakMap();
    flattenSidebar(groups, NONE, NONE, folded);
    expect(flattenSidebar(followed!, NONE, NONE, folded)).toEqual(flattenSidebar(groupDetections(list, shown), NONE, NONE));
    for (const group of allGroups(followed!)) expect(groupStatusCounts(group)).toEqual(countedAfresh(group));
    // Groups no decision touched stay the same objects, so their rows keep their memo.
    const touched = new Set(list.filter((d, i) => d !== before[i]).map((d) => d.id));
    for (const [index, group] of [...followed!.typeGroups, ...followed!.labelGroups].entries()) {
      const old = [...groups.typeGroups, ...groups.labelGroups][index]!;
      expect(group === old).toBe(!group.detections.some((d) => touched.has(d.id)));
    }
  });
});
