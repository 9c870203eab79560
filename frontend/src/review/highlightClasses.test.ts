import { describe, expect, it } from "vitest";
import { ALL_PII_TYPES } from "@/lib/pii";
import { applyThresholdClasses, applyTypeClasses, filterClassesOf, roundThreshold } from "./highlightClasses";
import { detection, labelled } from "./testDetections";

describe("roundThreshold", () => {
  it("keeps two decimals however the steps add up", () => {
    let value = 0;
    const seen: number[] = [];
    for (let step = 0; step <= 20; step += 1) {
      seen.push(roundThreshold(value));
      value += 0.05;
    }
    expect(seen).toContain(0.35);
    expect(seen.every((v) => String(v).replace(/^0\./, "").length <= 2 || v === 1 || v === 0)).toBe(true);
    expect(roundThreshold(0.1 + 0.2)).toBe(0.3);
  });
});

describe("filter classes", () => {
  const filters = { confidenceThreshold: 0.5, enabledTypes: ALL_PII_TYPES.filter((t) => t !== "EMAIL"), disabledLabels: ["Secret"] };

  it.each([
    ["pending below the threshold", detection({ start: 0, end: 1, confidence: 0.4 }), ["hidden-by-threshold"]],
    ["at the threshold", detection({ start: 0, end: 1, confidence: 0.5 }), []],
    ["confirmed below the threshold stays visible", detection({ start: 0, end: 1, confidence: 0.1, status: "confirmed" }), []],
    ["rejected below the threshold", detection({ start: 0, end: 1, confidence: 0.1, status: "rejected" }), ["hidden-by-threshold"]],
    ["a disabled type", detection({ start: 0, end: 1, pii_type: "EMAIL" }), ["hidden-by-type"]],
    ["a disabled custom label", labelled("Secret", { start: 0, end: 1 }), ["hidden-by-type"]],
    ["an enabled label with OTHER off", labelled("Open", { start: 0, end: 1 }), []],
  ])("%s", (_, record, expected) => {
    const withoutOther = { ...filters, enabledTypes: filters.enabledTypes.filter((t) => t !== "OTHER") };
    expect(filterClassesOf(record, withoutOther)).toEqual(expected);
  });

  it("applies the same rules to the marks in the page", () => {
    document.body.innerHTML = `
      <mark class="quelda-highlight hidden-by-type" data-pii-type="PERSON" data-pii-confidence="0.4" data-pii-status="pending"></mark>
      <mark class="quelda-highlight" data-pii-type="PERSON" data-pii-confidence="0.4" data-pii-status="confirmed"></mark>
      <mark class="quelda-highlight" data-pii-type="OTHER" data-custom-label="Secret" data-pii-confidence="0.9" data-pii-status="pending"></mark>
      <mark class="quelda-highlight" data-pii-type="EMAIL" data-pii-status="pending"></mark>`;
    applyThresholdClasses(0.5);
    applyTypeClasses(new Set(filters.enabledTypes), new Set(filters.disabledLabels));
    expect([...document.querySelectorAll("mark")].map((m) => m.className)).toEqual([
      "quelda-highlight hidden-by-threshold",
      "quelda-highlight",
      "quelda-highlight hidden-by-type",
      "quelda-highlight hidden-by-threshold hidden-by-type",
    ]);
  });

  it("takes a hidden mark out of the Tab order and gives it back when the filter lifts; a rejected one stays reachable", () => {
    document.body.innerHTML = `
      <mark class="quelda-highlight" tabindex="0" data-pii-type="PERSON" data-pii-confidence="0.4" data-pii-status="pending"></mark>
      <mark class="quelda-highlight" tabindex="0" data-pii-type="PERSON" data-pii-confidence="0.4" data-pii-status="rejected"></mark>
      <mark class="quelda-highlight" tabindex="0" data-pii-type="LOCATION" data-pii-confidence="0.9" data-pii-status="confirmed"></mark>
      <mark class="quelda-highlight" tabindex="0" data-pii-type="PERSON" data-pii-confidence="0.9" data-pii-status="pending"></mark>`;
    const reach = () => [...document.querySelectorAll<HTMLElement>("mark")].map((m) => [m.tabIndex, m.getAttribute("aria-disabled")]);
    applyThresholdClasses(0.5);
    applyTypeClasses(new Set(["PERSON"]));
    expect(reach()).toEqual([
      [-1, "true"],
      [0, null],
      [-1, "true"],
      [0, null],
    ]);
    applyThresholdClasses(0.3);
    applyTypeClasses(new Set(["PERSON", "LOCATION"]));
    expect(reach()).toEqual([
      [0, null],
      [0, null],
      [0, null],
      [0, null],
    ]);
  });
});
