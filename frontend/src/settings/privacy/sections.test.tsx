import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import i18n from "@/i18n";
import type { RestorabilityReport } from "@/lib/api/types";
import { connectTo, disconnect, json } from "@/test/backend";
import { startLoopbackServer, type LoopbackServer } from "@/test/loopbackServer";
import { resetStores } from "@/test/resetStores";
import { DataSecuritySection } from "./DataSecuritySection";
import { MoveMachineWizard } from "./MoveMachineWizard";

let server: LoopbackServer;
beforeAll(async () => {
  server = await startLoopbackServer();
  // jsdom has no object URLs; the download itself is the browser's business.
  URL.createObjectURL = () => "blob:key";
  URL.revokeObjectURL = () => undefined;
});
afterAll(() => server.close());

beforeEach(async () => {
  resetStores();
  await i18n.changeLanguage("en");
  connectTo(server);
  server.requests.length = 0;
  server.reply("/api/security/status", json({ has_key: true, key_recovery_needed: false }));
  server.reply("/api/security/key", json({ key_base64: "a2V5" }));
  server.reply("/api/settings", json({ key_backup_done: "true" }));
});
afterEach(disconnect);

const requested = (method: string, path: string) => server.requests.filter((r) => r.method === method && r.url === path);

function renderSection() {
  return render(
    <>
      <DataSecuritySection />
      <Toaster />
    </>,
  );
}

const report = (extra: Partial<RestorabilityReport>): RestorabilityReport => ({
  checked: 2,
  ok: 1,
  findings: [],
  mapping_findings: [],
  destroyed_projects: [],
  ...extra,
});

describe("restorability check", () => {
  it("calls destroyed projects alone a success, without the report", async () => {
    server.reply(
      "/api/anonymization/restorability-check",
      json(report({ ok: 2, destroyed_projects: [{ project_id: "p", project_name: "P", destroyed_at: "2026-01-02T10:00:00Z" }] })),
    );
    renderSection();
    fireEvent.click(screen.getByRole("button", { name: "Verify restorability" }));
    await screen.findByText("Verified: all 2 anonymized documents can be restored.");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("lists each finding with its text; a mismatch reads as drift, a nameless file as untitled, a status of a later backend as unrestorable", async () => {
    server.reply(
      "/api/anonymization/restorability-check",
      json(
        report({
          findings: [
            { document_id: "d1", filename: "", project_name: "Case", status: "restore_mismatch" },
            { document_id: "d2", filename: "later.txt", status: "key_rotated" as RestorabilityReport["findings"][number]["status"] },
          ],
          mapping_findings: [{ project_id: "p2", project_name: "", affected_documents: 1 }],
        }),
      ),
    );
    renderSection();
    fireEvent.click(screen.getByRole("button", { name: "Verify restorability" }));
    const dialog = await screen.findByRole("dialog", { name: "Restorability report" });
    expect(dialog.textContent).toContain("Untitled document");
    expect(dialog.textContent).toContain("The stored mapping no longer matches this document exactly.");
    expect(dialog.textContent).toContain("p2");
    expect(dialog.textContent).toContain("1 anonymized document can't be restored");
    expect(dialog.textContent).toContain("later.txtThis document can't be restored from its stored mapping.");
  });

  it("tells a missing key apart from other failures", async () => {
    server.reply("/api/anonymization/restorability-check", { status: 409, body: JSON.stringify({ error_code: "KEY_RECOVERY_REQUIRED" }) });
    renderSection();
    fireEvent.click(screen.getByRole("button", { name: "Verify restorability" }));
    await screen.findByText(/Your data was encrypted with a different key/);
  });
});

describe("key restore in the section", () => {
  it("sends the key without the white space a wrapped paste brings and names only a mismatch specially", async () => {
    server.reply("/api/security/key", { status: 400, body: JSON.stringify({ error_code: "INVALID_ENCRYPTION_KEY" }) });
    renderSection();
    fireEvent.change(screen.getByPlaceholderText("Paste your backed-up key"), { target: { value: "  ab\r\n c \n" } });
    fireEvent.click(screen.getByRole("button", { name: "Restore" }));
    await screen.findByText("Could not restore key. Check the value and try again");
    expect(JSON.parse(requested("POST", "/api/security/key")[0].body.toString())).toEqual({ key_base64: "abc" });
  });

  it("shows the recovery banner, whose guide starts on the new machine's step", async () => {
    server.reply("/api/security/status", json({ has_key: true, key_recovery_needed: true }));
    renderSection();
    fireEvent.click(await screen.findByRole("button", { name: "Guided restore" }));
    await screen.findByRole("dialog", { name: "Setting up this machine" });
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    await screen.findByRole("dialog", { name: "Move to a new machine" });
  });
});

const refused = (status: number, code: string) => ({ status, body: JSON.stringify({ detail: "refused", error_code: code }) });

// Only a key the backend refused asks the person to check it: a restore that did not happen says
// so, and the key may well be right.
describe.each([
  { answer: "no answer", reply: null, section: "Could not restore the key. Please try again.", guide: "Could not restore the key. Please try again." },
  { answer: "a failure of the backend", reply: { status: 503, body: "{}" }, section: "Could not restore the key. Please try again.", guide: "Could not restore the key. Please try again." },
  { answer: "a refusal as no key", reply: refused(422, "INVALID_ENCRYPTION_KEY"), section: "Could not restore key. Check the value and try again", guide: "That does not look like a key file." },
  { answer: "a refusal of the value sent", reply: refused(422, "VALIDATION_ERROR"), section: "Could not restore key. Check the value and try again", guide: "Could not restore key. Check the value and try again" },
  { answer: "a key that does not fit the data", reply: refused(409, "KEY_MISMATCH"), section: "This key does not match the data already on this machine.", guide: "This key does not match the data already on this machine." },
])("a key restore answered with $answer", ({ reply, section, guide }) => {
  beforeEach(() => {
    if (reply) server.reply("/api/security/key", reply);
    else server.handle("/api/security/key", (_request, response) => response.socket?.resetAndDestroy());
  });

  it("is reported so in the section", async () => {
    renderSection();
    fireEvent.change(screen.getByPlaceholderText("Paste your backed-up key"), { target: { value: "a2V5" } });
    fireEvent.click(screen.getByRole("button", { name: "Restore" }));
    await screen.findByText(section, { exact: false });
  });

  it("is reported so in the guide's error line", async () => {
    render(<MoveMachineWizard open onOpenChange={() => undefined} initialPath="new" />);
    fireEvent.change(screen.getByPlaceholderText("Paste your backed-up key"), { target: { value: "a2V5" } });
    fireEvent.click(screen.getByRole("button", { name: "Restore" }));
    expect((await screen.findByRole("alert")).textContent).toContain(guide);
  });
});

describe("move-machine guide", () => {
  it("asks for the backup again each time the old machine's path is chosen", async () => {
    render(<MoveMachineWizard open onOpenChange={() => undefined} />);
    const chooseOld = () => fireEvent.click(screen.getByRole("button", { name: /This is my old machine/ }));
    chooseOld();
    const next = () => screen.getByRole("button", { name: "Next" }) as HTMLButtonElement;
    expect(next().disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Back up encryption key" }));
    await screen.findByText("Key file saved");
    expect(next().disabled).toBe(false);

    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    chooseOld();
    expect(screen.queryByText("Key file saved")).toBeNull();
    expect(next().disabled).toBe(true);
  });

  it("names an invalid key in its error line, which typing clears", async () => {
    server.reply("/api/security/key", { status: 400, body: JSON.stringify({ error_code: "INVALID_ENCRYPTION_KEY" }) });
    render(<MoveMachineWizard open onOpenChange={() => undefined} initialPath="new" />);
    const field = screen.getByPlaceholderText("Paste your backed-up key");
    fireEvent.change(field, { target: { value: "nope" } });
    fireEvent.click(screen.getByRole("button", { name: "Restore" }));
    expect((await screen.findByRole("alert")).textContent).toContain("That does not look like a key file.");
    fireEvent.change(field, { target: { value: "nope!" } });
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });
});
