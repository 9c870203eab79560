import { beforeEach, expect, it, vi } from "vitest";
import { api } from "@/lib/api/client";
import type { ResidualRiskAdvisory } from "@/lib/api/types";
import { riskSignature, useResidualRiskStore } from "./residualRisk";
import { detection } from "./testDetections";

const answers = new Map<string, (advisory: ResidualRiskAdvisory) => void>();
let calls = 0;

beforeEach(() => {
  answers.clear();
  calls = 0;
  useResidualRiskStore.setState({ advisory: null, documentId: null, dismissed: new Set(), requestCount: 0, latestRequest: 0 });
  vi.spyOn(api.detection, "getResidualRisk").mockImplementation(
    (id) => new Promise((resolve) => answers.set(`${id}#${++calls}`, resolve)),
  );
});

it("keeps only the answer to the latest request for the current document", async () => {
  const { load } = useResidualRiskStore.getState();
  const first = load("a");
  const second = load("b");
  answers.get("b#2")!({ flagged: false });
  await second;
  // The answer for the document left behind arrives last and is dropped.
  answers.get("a#1")!({ flagged: true });
  await first;
  expect(useResidualRiskStore.getState()).toMatchObject({ documentId: "b", advisory: { flagged: false } });
});

it("drops an older answer for the same document that arrives after a newer one", async () => {
  const { load } = useResidualRiskStore.getState();
  const older = load("a");
  const newer = load("a");
  answers.get("a#2")!({ flagged: true });
  await newer;
  answers.get("a#1")!({ flagged: false });
  await older;
  expect(useResidualRiskStore.getState().advisory).toEqual({ flagged: true });
});

it("changes its signature with the status of a risk type only", () => {
  const date = detection({ id: "d", start: 0, end: 1, pii_type: "DATE" });
  const person = detection({ id: "p", start: 2, end: 3 });
  const before = riskSignature([date, person]);
  expect(riskSignature([date, { ...person, status: "confirmed" }])).toBe(before);
  expect(riskSignature([{ ...date, status: "confirmed" }, person])).not.toBe(before);
});
