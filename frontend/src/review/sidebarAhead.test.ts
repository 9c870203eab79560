import { describe, expect, it } from "vitest";
import { ALL_PII_TYPES } from "@/lib/pii";
import { groupDetections } from "./grouping";
import { NONE_TOGGLED, prepareSidebar, preparedGroups, sidebarRowCache } from "./sidebarAhead";
import { flattenSidebar } from "./sidebarRows";
import { detection, labelled } from "./testDetections";

const filters = { confidenceThreshold: 0.5, enabledTypes: [...ALL_PII_TYPES], disabledLabels: [] as string[] };

/** A long list across types, clusters, labels and the threshold: grouping it takes many steps. */
function longList() {
  const types = ["PERSON", "EMAIL", "LOCATION", "PHONE_NUMBER"];
  return Array.from({ length: 5000 }, (_, i) => {
    const fields = { start: i * 10, end: i * 10 + 5, pii_type: types[i % types.length]!, confidence: i % 7 === 0 ? 0.3 : 0.9, cluster_id: i % 3 === 0 ? `c${i % 40}` : undefined };
    return i % 11 === 0 ? labelled(`L${i % 3}`, fields) : detection(fields);
  });
}

describe("prepareSidebar", () => {
  it("builds, between pauses, the groups and rows that grouping at once would give", async () => {
    const list = longList();
    let pauses = 0;
    await prepareSidebar(list, filters, async () => void (pauses += 1));
    const prepared = preparedGroups(list, { ...filters, enabledTypes: [...ALL_PII_TYPES] });
    expect(prepared).toEqual(groupDetections(list, filters));
    // The untouched sidebar's rows are ready: flattening again gives the same row objects.
    const rows = flattenSidebar(prepared!, NONE_TOGGLED, NONE_TOGGLED, sidebarRowCache);
    expect(flattenSidebar(prepared!, NONE_TOGGLED, NONE_TOGGLED, sidebarRowCache)).toEqual(rows);
    expect(rows.filter((row) => row.kind === "single" || row.kind === "cluster" || row.kind === "possible").length).toBeGreaterThan(0);
    expect(pauses).toBeGreaterThanOrEqual(1);
  });

  it.each([
    ["another list", (list: ReturnType<typeof longList>) => [list, filters] as const],
    ["another threshold", (list: ReturnType<typeof longList>) => [list, { ...filters, confidenceThreshold: 0.6 }] as const],
    ["other types", (list: ReturnType<typeof longList>) => [list, { ...filters, enabledTypes: ["EMAIL"] }] as const],
    ["a disabled label", (list: ReturnType<typeof longList>) => [list, { ...filters, disabledLabels: ["L1"] }] as const],
  ])("serves nothing for %s", async (name, variant) => {
    const list = longList();
    await prepareSidebar(list, filters, async () => undefined);
    const [asked, askedFilters] = variant(name === "another list" ? [...list] : list);
    expect(preparedGroups(asked, askedFilters)).toBeUndefined();
  });

  it("stops and serves nothing once its run is given up", async () => {
    const list = longList();
    const controller = new AbortController();
    await prepareSidebar(list, filters, async () => controller.abort(), controller.signal);
    expect(preparedGroups(list, filters)).toBeUndefined();
  });
});
