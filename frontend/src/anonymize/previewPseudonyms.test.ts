import { describe, expect, it } from "vitest";
import { ALL_PII_TYPES } from "@/lib/pii";
import { applyPreviewPseudonyms, buildPreviewPseudonyms, type ParagraphSegment } from "./previewPseudonyms";
import { segmentParagraph } from "@/review/paragraphs";
import { detectionOf } from "./testDetections";

const ALL = [...ALL_PII_TYPES];

describe("buildPreviewPseudonyms", () => {
  it("numbers per label in text order, whatever order the detections come in", () => {
    const second = detectionOf({ start: 20, end: 23 });
    const first = detectionOf({ start: 0, end: 3 });
    const email = detectionOf({ start: 10, end: 15, pii_type: "EMAIL" });
    const map = buildPreviewPseudonyms([second, email, first], ALL, 0.5);
    expect([map.get(first.id), map.get(email.id), map.get(second.id)]).toEqual(["[PERSON_1]", "[EMAIL_1]", "[PERSON_2]"]);
  });

  it.each([
    ["ID_CARD", "[ID_1]"],
    ["IP_ADDRESS", "[IP_1]"],
    ["ORGANIZATION", "[ORG_1]"],
    ["CASE_NUMBER", "[CASE_1]"],
    ["LICENSE_PLATE", "[PLATE_1]"],
    ["VAT_ID", "[VAT_1]"],
    ["BANK_ACCOUNT", "[BANK_ACCOUNT_1]"],
    ["COMPANY_REG", "[COMPANY_REG_1]"],
    ["OTHER", "[OTHER_1]"],
  ] as const)("previews %s as %s", (type, placeholder) => {
    const detection = detectionOf({ pii_type: type });
    expect(buildPreviewPseudonyms([detection], ALL, 0.5).get(detection.id)).toBe(placeholder);
  });

  it("uses a custom label as its own counter, and leaves out what would not be anonymised", () => {
    const custom = detectionOf({ label: "CASE_REF", start: 0 });
    const rejected = detectionOf({ status: "rejected", start: 5 });
    const low = detectionOf({ confidence: 0.2, start: 9 });
    const disabled = detectionOf({ label: "INTERNAL", start: 12 });
    const map = buildPreviewPseudonyms([custom, rejected, low, disabled], ALL, 0.5, ["INTERNAL"]);
    expect(Object.fromEntries(map)).toEqual({ [custom.id]: "[CASE_REF_1]" });
  });
});

describe("applyPreviewPseudonyms", () => {
  it("puts the placeholder in the detection segment and turns an excluded detection into plain text", () => {
    const kept = detectionOf({ start: 0, end: 3, text: "Ann" });
    const dropped = detectionOf({ start: 8, end: 11, text: "Bob", status: "rejected" });
    const segments: ParagraphSegment[] = [
      { kind: "detection", text: "Ann", start: 0, end: 3, detection: kept },
      { kind: "text", text: " and ", start: 3, end: 8 },
      { kind: "detection", text: "Bob", start: 8, end: 11, detection: dropped },
    ];
    const preview = applyPreviewPseudonyms(segments, buildPreviewPseudonyms([kept, dropped], ALL, 0.5));
    expect(preview).toEqual([
      { kind: "detection", text: "[PERSON_1]", start: 0, end: 3, detection: kept },
      { kind: "text", text: " and ", start: 3, end: 8 },
      { kind: "text", text: "Bob", start: 8, end: 11 },
    ]);
  });
});

describe("a detection over two paragraphs (a line break in a name, a long line cut)", () => {
  it("shows its placeholder once, where it begins; the part in the next paragraph shows nothing", () => {
    const text = "Dear Greta\nWolf, hello";
    const name = detectionOf({ start: 5, end: 15, text: "Greta\nWolf" });
    const pseudonyms = buildPreviewPseudonyms([name], ALL, 0.5);
    const shown = [
      { text: "Dear Greta", start: 0 },
      { text: "Wolf, hello", start: 11 },
    ].map((paragraph) => applyPreviewPseudonyms(segmentParagraph(paragraph.text, paragraph.start, [name]), pseudonyms).map((segment) => segment.text).join(""));
    expect(shown).toEqual(["Dear [PERSON_1]", ", hello"]);
    expect(text.slice(0, 5) + "[PERSON_1]" + text.slice(15)).toBe(shown.join(""));
  });
});
