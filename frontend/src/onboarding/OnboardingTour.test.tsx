import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import i18n from "@/i18n";
import { useSettingsStore } from "@/stores/settings";
import { disconnect, json, loopbackBackend } from "@/test/backend";
import { DEMO_DETECTIONS, DEMO_MAPPING, DEMO_ORIGINAL_LETTER, DEMO_RESTORED_REPLY, DEMO_REVIEWED_DETECTIONS } from "./demoLetter";
import OnboardingTour, { TOUR_DONE_KEY } from "./OnboardingTour";

describe("the demo letter", () => {
  it("holds its five values at the agreed offsets of a 240-character letter", () => {
    expect(DEMO_ORIGINAL_LETTER).toHaveLength(240);
    expect(DEMO_DETECTIONS.map((d) => [d.pii_type, d.start, d.end, d.confidence, d.source, d.status])).toEqual([
      ["PERSON", 14, 25, 0.95, "ner", "pending"],
      ["IBAN", 85, 112, 0.99, "pattern", "pending"],
      ["EMAIL", 154, 179, 0.98, "pattern", "pending"],
      ["PHONE", 185, 200, 0.85, "pattern", "pending"],
      ["PERSON", 228, 240, 0.92, "ner", "pending"],
    ]);
    for (const d of DEMO_DETECTIONS) expect(DEMO_ORIGINAL_LETTER.slice(d.start, d.end)).toBe(d.text);
    expect(DEMO_REVIEWED_DETECTIONS.map((d) => d.status)).toEqual(["confirmed", "confirmed", "pending", "rejected", "confirmed"]);
    expect(DEMO_MAPPING.map((m) => m.placeholder)).toEqual(["[PERSON_1]", "[PERSON_2]", "[IBAN_1]", "[EMAIL_1]", "[PHONE_1]"]);
    expect(DEMO_RESTORED_REPLY).toContain("vielen Dank für Ihre Zahlung auf DE89 3704 0044 0532 0130 00.");
    expect(DEMO_RESTORED_REPLY).not.toMatch(/\[[A-Z]/);
  });
});

describe("OnboardingTour", () => {
  const backend = loopbackBackend();
  beforeEach(() => localStorage.clear());

  const loaded = (onboardingCompleted = false) => useSettingsStore.setState({ isLoaded: true, onboardingCompleted });
  const step = (n: number) => screen.getByText(`Step ${n} of 5`);
  const press = (key: string, target: Element = screen.getByRole("dialog")) => fireEvent.keyDown(target, { key });

  it("walks the five steps by keys and buttons, and Enter on Back or Skip does only that", () => {
    disconnect();
    loaded();
    render(<OnboardingTour />);
    expect(screen.getByRole("dialog", { name: "Paste or Open" })).toBeTruthy();
    press("ArrowLeft");
    expect(step(1)).toBeTruthy();
    press("ArrowRight");
    press("Enter");
    expect(screen.getByRole("dialog", { name: "Review & Confirm" })).toBeTruthy();

    const back = screen.getByRole("button", { name: "Back" });
    press("Enter", back);
    // The browser turns Enter on a button into its click; the tour itself adds nothing.
    fireEvent.click(back);
    expect(step(2)).toBeTruthy();

    press("Enter", screen.getByRole("button", { name: "Skip tour" }));
    expect(step(2)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(screen.getByRole("dialog", { name: "De-Anonymize" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Try it with a sample" })).toBeTruthy();
    press("Enter");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(localStorage.getItem(TOUR_DONE_KEY)).toBe("true");
  });

  it("shows nothing before the settings are loaded or once done, outside the shell by the page's mark only", () => {
    disconnect();
    const { rerender } = render(<OnboardingTour />);
    expect(screen.queryByRole("dialog")).toBeNull();
    loaded(true);
    rerender(<OnboardingTour />);
    // The backend's mark means nothing in a browser.
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    rerender(<></>);
    rerender(<OnboardingTour />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("inside the shell keeps the mark in the backend and ignores the page's", async () => {
    backend.server.reply("/api/settings", json({ onboarding_completed: "true" }));
    localStorage.setItem(TOUR_DONE_KEY, "true");
    loaded(false);
    render(<OnboardingTour />);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(backend.server.requests.map((r) => [r.method, r.url, r.body.toString()])).toEqual([["PUT", "/api/settings", '{"onboarding_completed":"true"}']]));
  });

  it("loads the sample in the interface language after the last step", async () => {
    await i18n.changeLanguage("de");
    loaded(false);
    render(<OnboardingTour />);
    for (let i = 0; i < 4; i++) press("ArrowRight");
    fireEvent.click(screen.getByRole("button", { name: "Mit einem Beispiel ausprobieren" }));
    await waitFor(() => expect(backend.server.requests.find((r) => r.url === "/api/documents/sample")?.body.toString()).toContain('"lang":"de"'));
  });
});
