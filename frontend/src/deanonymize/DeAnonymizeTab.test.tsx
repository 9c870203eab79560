import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Toaster } from "sonner";
import { describe, expect, it, onTestFinished, vi } from "vitest";
import type { DeanonymizeResult, MappingEntry, Project } from "@/lib/api/types";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useProjectStore } from "@/stores/project";
import { useUIStore } from "@/stores/ui";
import { json, loopbackBackend } from "@/test/backend";
import DeAnonymizeTab from "./DeAnonymizeTab";

const project = (extra: Partial<Project> = {}): Project => ({
  id: "p1",
  name: "Letters",
  document_count: 1,
  has_mapping: true,
  mapping_destroyed_at: null,
  ...extra,
});

const entry = (placeholder: string, original: string): MappingEntry => ({
  placeholder,
  original_text: original,
  pii_type: "PERSON",
  occurrences: 1,
});

const answer = (extra: Partial<DeanonymizeResult> = {}): DeanonymizeResult => ({
  restored_text: "Dear Anna Schmidt",
  replacements_made: 1,
  unmatched_placeholders: [],
  exact_restore: false,
  ...extra,
});

const backend = loopbackBackend();

function renderTab() {
  return render(
    <>
      <DeAnonymizeTab />
      <Toaster />
    </>,
  );
}

const posted = (path: string) =>
  backend.server.requests.filter((r) => r.method === "POST" && r.url === path).map((r) => JSON.parse(r.body.toString()) as Record<string, unknown>);

async function restore(text: string) {
  fireEvent.change(screen.getByRole("textbox", { name: "Paste text" }), { target: { value: text } });
  fireEvent.click(screen.getByRole("button", { name: "De-Anonymize" }));
}

describe("DeAnonymizeTab without a mapping", () => {
  it("offers the Anonymize tab when neither the project nor a loaded result has a mapping", () => {
    useProjectStore.setState({ currentProject: project({ has_mapping: false }), hasActiveMapping: false });
    useUIStore.setState({ activeTab: "deanonymize" });
    renderTab();
    expect(screen.getByRole("heading", { name: "No Mapping Available" })).toBeTruthy();
    expect(screen.queryByRole("textbox")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Go to Anonymize" }));
    expect(useUIStore.getState().activeTab).toBe("anonymize");
  });

  it("says when the mapping was destroyed, with the local date, and offers no input", () => {
    const destroyedAt = "2026-03-04T10:00:00Z";
    useProjectStore.setState({ currentProject: project({ has_mapping: false, mapping_destroyed_at: destroyedAt }) });
    renderTab();
    expect(screen.getByRole("heading", { name: "Mapping destroyed" })).toBeTruthy();
    expect(screen.getByText(new RegExp(`destroyed by choice on ${new Date(destroyedAt).toLocaleDateString()}\\.`))).toBeTruthy();
    expect(screen.queryByRole("textbox")).toBeNull();
    expect(screen.queryByRole("button")).toBeNull();
  });
});

describe("DeAnonymizeTab's active mapping", () => {
  it("counts the loaded result's entries", () => {
    useAnonymizationStore.setState({ mapping: [entry("[PERSON_1]", "Anna"), entry("[PERSON_2]", "Ben")], projectId: "p1" });
    renderTab();
    expect(screen.getByText("Active mapping: 2 entities. Paste the LLM response below.")).toBeTruthy();
  });

  it("takes the count from the project's mapping when no result is loaded, and never shows a zero", async () => {
    useProjectStore.setState({ currentProject: project(), hasActiveMapping: true });
    backend.server.reply("/api/projects/p1/mapping", json({ project_id: "p1", entry_count: 7, entries: [] }));
    renderTab();
    expect(screen.queryByText(/Active mapping: 0/)).toBeNull();
    expect(await screen.findByText("Active mapping: 7 entities. Paste the LLM response below.")).toBeTruthy();
  });

  it("shows no count when the project's mapping cannot be read, but still restores", async () => {
    useProjectStore.setState({ currentProject: project(), hasActiveMapping: true });
    backend.server.reply("/api/projects/p1/mapping", { status: 500, body: "{}" });
    renderTab();
    await waitFor(() => expect(backend.server.requests.some((r) => r.url === "/api/projects/p1/mapping")).toBe(true));
    expect(screen.queryByText(/Active mapping/)).toBeNull();
    expect(screen.getByRole("textbox", { name: "Paste text" })).toBeTruthy();
  });
});

describe("DeAnonymizeTab text restore", () => {
  it.each([
    ["the current project", { current: "p1", result: "p2" }, "p1"],
    ["the loaded result's project when none is current", { current: null, result: "p2" }, "p2"],
    ["the built-in project when neither is known", { current: null, result: null }, "default"],
  ])("restores from %s", async (_, ids, expected) => {
    useProjectStore.setState({ currentProject: ids.current ? project({ id: ids.current }) : null, hasActiveMapping: true });
    useAnonymizationStore.setState({ mapping: [entry("[PERSON_1]", "Anna")], projectId: ids.result });
    backend.server.reply("/api/anonymization/deanonymize", json(answer()));
    renderTab();
    await restore("  Dear [PERSON_1]\n");
    await screen.findByText("1 pseudonym restored to original data.");
    expect(posted("/api/anonymization/deanonymize")).toEqual([{ project_id: expected, text: "  Dear [PERSON_1]\n" }]);
  });

  it("shows the restored text beside the marked input, the exact notice and the unmatched placeholder, then starts over", async () => {
    useAnonymizationStore.setState({ mapping: [entry("[PERSON_1]", "Anna Schmidt")], projectId: "p1" });
    backend.server.reply(
      "/api/anonymization/deanonymize",
      json(answer({ restored_text: "Dear Anna Schmidt, see [PERSON_9]", unmatched_placeholders: ["[PERSON_9]"], exact_restore: true })),
    );
    renderTab();
    expect((screen.getByRole("button", { name: "De-Anonymize" }) as HTMLButtonElement).disabled).toBe(true);
    await restore("   ");
    expect((screen.getByRole("button", { name: "De-Anonymize" }) as HTMLButtonElement).disabled).toBe(true);
    await restore("Dear [PERSON_1], see [PERSON_9]");
    expect(await screen.findByText("1 pseudonym restored to original data.")).toBeTruthy();
    expect(screen.getByText(/Restored exactly from your reviewed document/)).toBeTruthy();
    expect(screen.getByText("1 unmatched placeholder")).toBeTruthy();
    expect(screen.getByText("[PERSON_9]: not found in the mapping.")).toBeTruthy();
    const input = screen.getByRole("region", { name: "Input (with pseudonyms)" });
    expect([...input.querySelectorAll("mark")].map((m) => m.textContent)).toEqual(["[PERSON_1]", "[PERSON_9]"]);
    const restored = screen.getByRole("region", { name: "Restored (original data)" });
    expect(restored.lastElementChild?.textContent).toBe("Dear Anna Schmidt, see [PERSON_9]");
    expect(restored.querySelector("mark")).toBeNull();
    expect(useUIStore.getState().roundTripRestored).toBe(true);
    expect(screen.queryByRole("button", { name: /Restored \./ })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Start over" }));
    expect((screen.getByRole("textbox", { name: "Paste text" }) as HTMLTextAreaElement).value).toBe("");
  });

  it("joins several unmatched placeholders with a comma", async () => {
    useAnonymizationStore.setState({ mapping: [entry("[PERSON_1]", "Anna")], projectId: "p1" });
    backend.server.reply("/api/anonymization/deanonymize", json(answer({ unmatched_placeholders: ["[PERSON_8]", "[EMAIL_3]"] })));
    renderTab();
    await restore("x");
    expect(await screen.findByText("2 unmatched placeholders")).toBeTruthy();
    expect(screen.getByText("[PERSON_8], [EMAIL_3]: not found in the mapping.")).toBeTruthy();
  });

  it("reports the backend's failure and keeps the input for a retry", async () => {
    useAnonymizationStore.setState({ mapping: [entry("[PERSON_1]", "Anna")], projectId: "p1" });
    backend.server.reply("/api/anonymization/deanonymize", { status: 404, ...json({ detail: "No mapping exists for this project." }) });
    renderTab();
    await restore("Dear [PERSON_1]");
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    onTestFinished(() => quiet.mockRestore());
    expect(await screen.findByText("De-anonymization failed")).toBeTruthy();
    expect((screen.getByRole("textbox", { name: "Paste text" }) as HTMLTextAreaElement).value).toBe("Dear [PERSON_1]");
    expect((screen.getByRole("button", { name: "De-Anonymize" }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("DeAnonymizeTab's paste box", () => {
  const box = () => screen.getByRole("textbox", { name: "Paste text" }) as HTMLTextAreaElement;
  const chooseInput = (name: string) => fireEvent.mouseDown(within(screen.getByRole("tablist")).getByRole("tab", { name }), { button: 0 });
  // Longer than the box reads at every key: such a text is read once typing pauses, or when wanted.
  const longReply = (tail: string) => `${"Dear [PERSON_1], thank you.\n".repeat(1_000)}${tail}`;

  it.each([
    ["a long text", longReply("Regards, [PERSON_1]")],
    ["a text cut short", "Dear [PERSON_1]"],
  ])("keeps %s typed just before a look at the file input", (_, text) => {
    useAnonymizationStore.setState({ mapping: [entry("[PERSON_1]", "Anna")], projectId: "p1" });
    renderTab();
    // The box holds a long text already, so the last change waits for a pause that never comes.
    fireEvent.change(box(), { target: { value: longReply("") } });
    fireEvent.change(box(), { target: { value: text } });
    chooseInput("Open file");
    expect(screen.queryByRole("textbox", { name: "Paste text" })).toBeNull();
    chooseInput("Paste text");
    expect(box().value).toBe(text);
    expect((screen.getByRole("button", { name: "De-Anonymize" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("sends the whole text the box holds at the click, also before a long text was read", async () => {
    useAnonymizationStore.setState({ mapping: [entry("[PERSON_1]", "Anna")], projectId: "p1" });
    backend.server.reply("/api/anonymization/deanonymize", json(answer()));
    renderTab();
    fireEvent.change(box(), { target: { value: longReply("") } });
    const last = longReply("Regards, [PERSON_1]");
    fireEvent.change(box(), { target: { value: last } });
    fireEvent.click(screen.getByRole("button", { name: "De-Anonymize" }));
    await screen.findByText("1 pseudonym restored to original data.");
    expect(posted("/api/anonymization/deanonymize")).toEqual([{ project_id: "p1", text: last }]);
    expect(within(screen.getByRole("region", { name: "Input (with pseudonyms)" })).getAllByText("[PERSON_1]").length).toBeGreaterThan(0);
  });

  it("turns the button off once a long text is emptied and typing pauses", async () => {
    useAnonymizationStore.setState({ mapping: [entry("[PERSON_1]", "Anna")], projectId: "p1" });
    renderTab();
    const button = () => screen.getByRole("button", { name: "De-Anonymize" }) as HTMLButtonElement;
    fireEvent.change(box(), { target: { value: longReply("") } });
    expect(button().disabled).toBe(false);
    fireEvent.change(box(), { target: { value: "  \n" } });
    await waitFor(() => expect(button().disabled).toBe(true));
  });
});

describe("DeAnonymizeTab prefill", () => {
  it("takes text handed over before it was shown into the paste box, once, without restoring", () => {
    useAnonymizationStore.setState({ mapping: [entry("[PERSON_1]", "Anna")], projectId: "p1" });
    useUIStore.getState().prefillDeanonymize("Thanks. Please send a short reply to [PERSON_1].");
    renderTab();
    expect((screen.getByRole("textbox", { name: "Paste text" }) as HTMLTextAreaElement).value).toBe(
      "Thanks. Please send a short reply to [PERSON_1].",
    );
    expect(useUIStore.getState().deanonymizePrefillText).toBeNull();
    expect(posted("/api/anonymization/deanonymize")).toEqual([]);
  });

  it("replaces a shown result and switches back to pasting when handed text while open", async () => {
    useAnonymizationStore.setState({ mapping: [entry("[PERSON_1]", "Anna")], projectId: "p1" });
    backend.server.reply("/api/anonymization/deanonymize", json(answer()));
    renderTab();
    await restore("Dear [PERSON_1]");
    await screen.findByText("1 pseudonym restored to original data.");
    useUIStore.getState().prefillDeanonymize("sample [PERSON_1]");
    expect(await screen.findByRole("textbox", { name: "Paste text" })).toBeTruthy();
    expect((screen.getByRole("textbox", { name: "Paste text" }) as HTMLTextAreaElement).value).toBe("sample [PERSON_1]");
    expect(screen.queryByText("1 pseudonym restored to original data.")).toBeNull();
    expect(within(screen.getByRole("tablist")).getByRole("tab", { name: "Paste text", selected: true })).toBeTruthy();
  });
});
