import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { MappingEntry } from "@/lib/api/types";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useSettingsStore } from "@/stores/settings";
import { useUIStore } from "@/stores/ui";
import { loopbackBackend } from "@/test/backend";
import { RoundTripGuide } from "./RoundTripGuideStrip";

const entry = (placeholder: string): MappingEntry => ({ placeholder, original_text: "x", pii_type: "PERSON", occurrences: 1 });

const backend = loopbackBackend();
beforeEach(() => {
  useUIStore.getState().showRoundTripGuide();
});

const strip = () => screen.getByRole("region", { name: "Round trip guide" });
const done = () => [...strip().querySelectorAll("li[data-done=true]")].map((li) => li.textContent);

describe("RoundTripGuide", () => {
  it("hands a sample reply made of the mapping's placeholders to De-Anonymize", () => {
    useAnonymizationStore.setState({
      anonymizedText: "…",
      mapping: ["[PERSON_1]", "[EMAIL_1]", "[IBAN_1]", "[PERSON_2]"].map(entry),
    });
    render(<RoundTripGuide />);
    expect(done()).toEqual(["Anonymize"]);
    fireEvent.click(within(strip()).getByRole("button", { name: "Try restore" }));
    const ui = useUIStore.getState();
    expect(ui.activeTab).toBe("deanonymize");
    expect(ui.deanonymizePrefillText).toBe(
      "Thanks. Please send a short reply to [PERSON_1]. Use [EMAIL_1] for the confirmation and keep reference [IBAN_1] in the summary.",
    );
    expect(done()).toEqual(["Anonymize", "Open De-Anonymize", "Try a sample AI response"]);
  });

  it("offers no Try restore without a mapping, and Done once a restore succeeded", () => {
    useAnonymizationStore.setState({ anonymizedText: "no placeholders", mapping: [] });
    const { rerender } = render(<RoundTripGuide />);
    expect((within(strip()).getByRole("button", { name: "Try restore" }) as HTMLButtonElement).disabled).toBe(true);
    useUIStore.getState().markRoundTripRestored();
    rerender(<RoundTripGuide />);
    expect(within(strip()).getByRole("button", { name: "Done" })).toBeTruthy();
  });

  it("stays away once dismissed, even when the choice cannot be saved", async () => {
    backend.server.reply("/api/settings", { status: 500, body: "{}" });
    render(<RoundTripGuide />);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss guide" }));
    await waitFor(() => expect(screen.queryByRole("region", { name: "Round trip guide" })).toBeNull());
    const saved = backend.server.requests.filter((r) => r.method === "PUT" && r.url === "/api/settings");
    expect(saved.map((r) => JSON.parse(r.body.toString()))).toEqual([{ roundtrip_guide_completed: "true" }]);
    // Not stored: the next paste may show it again.
    expect(useSettingsStore.getState().roundTripGuideCompleted).toBe(false);
  });

  it("shows nothing when the guide was completed before", () => {
    useSettingsStore.setState({ roundTripGuideCompleted: true });
    render(<RoundTripGuide />);
    expect(screen.queryByRole("region", { name: "Round trip guide" })).toBeNull();
  });
});
