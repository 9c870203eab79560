import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ALL_PII_TYPES } from "@/lib/pii";
import { ReviewSidebar } from "./ReviewSidebar";
import { prepareSidebar } from "./sidebarAhead";
import { detection } from "./testDetections";

const noop = () => undefined;
const props = {
  activeDetectionId: null,
  confidenceThreshold: 0.5,
  enabledTypes: [...ALL_PII_TYPES],
  disabledLabels: [],
  isDetectionComplete: true,
  onScrollTo: noop,
  onConfirm: noop,
  onReject: noop,
  onConfirmCluster: noop,
  onRejectCluster: noop,
  onPromote: noop,
};

describe("ReviewSidebar", () => {
  it("shows a list grouped ahead in its very first frame, and groups any other list after that frame", async () => {
    const prepared = [detection({ start: 0, end: 4 }), detection({ start: 10, end: 14, pii_type: "EMAIL" })];
    await prepareSidebar(prepared, props, async () => undefined);
    const first = render(<ReviewSidebar {...props} detections={prepared} />);
    expect(screen.getByText("2 items visible")).toBeTruthy();
    first.unmount();

    render(<ReviewSidebar {...props} detections={[...prepared]} />);
    expect(screen.queryByText("2 items visible")).toBeNull();
    await screen.findByText("2 items visible");
  });
});
