import { describe, expect, it } from "vitest";
import type { Detection } from "@/lib/api/types";
import { countReady, isIncludedForAnonymization } from "./inclusion";
import { detectionOf } from "./testDetections";

const ALL = ["PERSON", "EMAIL", "OTHER"];

describe("isIncludedForAnonymization", () => {
  it.each<[string, Partial<Detection> & { label?: string }, string[], string[], boolean]>([
    ["a rejected detection, even confirmed-looking and sure", { status: "rejected", confidence: 1 }, ALL, [], false],
    ["a pending detection above the threshold", { confidence: 0.8 }, ALL, [], true],
    ["a pending detection exactly at the threshold", { confidence: 0.5 }, ALL, [], true],
    ["a pending detection just below the threshold", { confidence: 0.49 }, ALL, [], false],
    ["a confirmed detection far below the threshold", { status: "confirmed", confidence: 0.3 }, ALL, [], true],
    ["a detection of a switched-off type", { pii_type: "EMAIL", status: "confirmed" }, ["PERSON"], [], false],
    ["a custom label while OTHER is switched off", { label: "CASE_REF" }, ["PERSON"], [], true],
    ["a disabled custom label while OTHER is on", { label: "CASE_REF" }, ALL, ["CASE_REF"], false],
    ["a custom label other than the disabled one", { label: "CASE_REF" }, ALL, ["INTERNAL"], true],
    ["a plain OTHER when OTHER is switched off", { pii_type: "OTHER" }, ["PERSON"], [], false],
    ["a non-OTHER detection whose metadata names a disabled label", { pii_type: "PERSON", metadata_json: '{"custom_label":"X"}' }, ALL, ["X"], true],
    ["a custom-labelled OTHER below the threshold", { label: "CASE_REF", confidence: 0.2 }, ALL, [], false],
  ])("%s → %s", (_case, fields, enabledTypes, disabledLabels, expected) => {
    expect(isIncludedForAnonymization(detectionOf(fields), enabledTypes, 0.5, disabledLabels)).toBe(expected);
  });
});

describe("countReady", () => {
  it("counts included confirmed and pending detections and every rejected one", () => {
    const detections = [
      detectionOf({ status: "confirmed", confidence: 0.3 }),
      detectionOf({ confidence: 0.5 }),
      detectionOf({ confidence: 0.4 }),
      detectionOf({ status: "rejected", pii_type: "EMAIL" }),
      detectionOf({ status: "rejected", pii_type: "IBAN" }),
    ];
    expect(countReady(detections, ALL, 0.5)).toEqual({ confirmed: 1, pending: 1, rejected: 2 });
  });

  it("reads nothing ready when only rejected or low pending detections exist", () => {
    const detections = [detectionOf({ status: "rejected" }), detectionOf({ confidence: 0.1 })];
    expect(countReady(detections, ALL, 0.5)).toEqual({ confirmed: 0, pending: 0, rejected: 1 });
  });
});
