// Every failure on the Data & Privacy screens names what failed, in the person's language, while
// the cause goes to the console: the whole group against a loopback backend that fails one call.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { ServerResponse } from "node:http";
import { toast, Toaster } from "sonner";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import i18n from "@/i18n";
import type { Project } from "@/lib/api/types";
import { json, loopbackBackend } from "@/test/backend";
import { installFakeBridge, type FakeBridge } from "@/test/fakeBridge";
import { TooltipProvider } from "@/components/ui/tooltip";
import { PrivacyGroup } from "@/settings/PrivacyGroup";
import { useProjectStore } from "@/stores/project";

const backend = loopbackBackend();
let bridge: FakeBridge;

beforeAll(() => {
  // jsdom has no object URLs; the download itself is the shell's business.
  URL.createObjectURL = () => "blob:file";
  URL.revokeObjectURL = () => undefined;
});

const project = (extra: Partial<Project> = {}): Project => ({
  id: "p1",
  name: "Case",
  document_count: 1,
  has_mapping: true,
  mapping_destroyed_at: null,
  ...extra,
});

let consoleError: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  bridge = installFakeBridge();
  consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(window, "confirm").mockReturnValue(true);
  const { server } = backend;
  server.reply("/api/security/status", json({ has_key: true, key_recovery_needed: false }));
  server.reply("/api/security/key", json({ key_base64: "a2V5" }));
  server.reply("/api/projects/p1/mapping", json({ entry_count: 3 }));
  server.reply("/api/processing-log", json({ entries: [], total: 0 }));
  server.reply("/api/processing-log/verify", json({ status: "ok", first_broken_seq: null }));
  useProjectStore.setState({ projects: [project()], currentProject: project() });
});
afterEach(() => {
  vi.restoreAllMocks();
  toast.dismiss();
});

/** The call gets no answer at all: the connection is cut, as when the service goes away. */
const cutConnection = (_request: unknown, response: ServerResponse) => response.socket?.resetAndDestroy();
const serverError = { status: 500, body: JSON.stringify({ detail: "Internal Server Error" }) };

// Controls are found by their names in the language shown, through the same tables.
const t = (key: string, params?: Record<string, unknown>) => i18n.t(key, params);
async function click(key: string): Promise<void> {
  fireEvent.click(await screen.findByRole("button", { name: t(key) }));
}

async function inDialog(titleKey: string, buttonKey: string, params?: Record<string, unknown>) {
  const dialog = await screen.findByRole("dialog", { name: new RegExp(t(titleKey, params)) });
  if (titleKey === "destroyMapping.title") fireEvent.change(within(dialog).getByPlaceholderText("Case"), { target: { value: "Case" } });
  fireEvent.click(within(dialog).getByRole("button", { name: t(buttonKey) }));
}

interface Case {
  what: string;
  fail: () => void;
  act: () => Promise<void>;
  key: string;
  /** The tag the cause is logged under, when it is not the text's key. */
  logged?: string;
  en: string;
  de: string;
}

async function restoreKey(): Promise<void> {
  fireEvent.change(await screen.findByPlaceholderText(t("settings.restoreKeyPlaceholder")), { target: { value: "a2V5" } });
  await click("settings.restore");
}

async function destroyMapping(): Promise<void> {
  await click("destroyMapping.action");
  await inDialog("destroyMapping.title", "destroyMapping.confirmButton", { name: "Case" });
}

const projectGone = { status: 404, body: JSON.stringify({ detail: "The project does not exist.", error_code: "PROJECT_NOT_FOUND" }) };
const destroyedProject = () =>
  useProjectStore.setState({ projects: [project({ has_mapping: false, mapping_destroyed_at: "2026-01-02T10:00:00Z" })] });

const cases: Case[] = [
  {
    what: "a key backup the backend does not answer",
    fail: () => backend.server.handle("/api/security/key", cutConnection),
    act: () => click("settings.backupKey"),
    key: "settings.keyBackupFailed",
    en: "Could not save the key backup file. Please try again.",
    de: "Die Schlüsseldatei konnte nicht gespeichert werden. Bitte versuchen Sie es erneut.",
  },
  {
    what: "a key backup whose file the shell cannot save",
    fail: () => (bridge.failDownloads = "disk full"),
    act: () => click("settings.backupKey"),
    key: "settings.keyBackupFailed",
    en: "Could not save the key backup file. Please try again.",
    de: "Die Schlüsseldatei konnte nicht gespeichert werden. Bitte versuchen Sie es erneut.",
  },
  // Nothing was said about the key: the person is not sent to doubt one that may be right.
  {
    what: "a key restore the backend does not answer",
    fail: () => backend.server.handle("/api/security/key", cutConnection),
    act: restoreKey,
    key: "settings.keyRestoreNotDone",
    logged: "settings.keyRestoreFailed",
    en: "Could not restore the key. Please try again.",
    de: "Der Schlüssel konnte nicht wiederhergestellt werden. Bitte versuchen Sie es erneut.",
  },
  {
    what: "a key restore the backend fails",
    fail: () => backend.server.reply("/api/security/key", serverError),
    act: restoreKey,
    key: "settings.keyRestoreNotDone",
    logged: "settings.keyRestoreFailed",
    en: "Could not restore the key. Please try again.",
    de: "Der Schlüssel konnte nicht wiederhergestellt werden. Bitte versuchen Sie es erneut.",
  },
  {
    what: "a key restore the backend refuses as no key",
    fail: () => backend.server.reply("/api/security/key", { status: 422, body: JSON.stringify({ error_code: "INVALID_ENCRYPTION_KEY" }) }),
    act: restoreKey,
    key: "settings.keyRestoreFailed",
    en: "Could not restore key. Check the value and try again",
    de: "Der Schlüssel konnte nicht wiederhergestellt werden. Prüfen Sie den Wert und versuchen Sie es erneut",
  },
  {
    what: "a restorability check the backend refuses",
    fail: () => backend.server.reply("/api/anonymization/restorability-check", serverError),
    act: () => click("restorability.run"),
    key: "restorability.checkFailed",
    en: "Could not verify restorability. Please try again.",
    de: "Die Wiederherstellbarkeit konnte nicht geprüft werden. Bitte versuchen Sie es erneut.",
  },
  {
    what: "a deletion of all data the backend refuses",
    fail: () => backend.server.reply("/api/security/delete-all-data", serverError),
    act: async () => {
      await click("settings.deleteAllData");
      await inDialog("settings.deleteAllConfirmTitle", "settings.deleteAllData");
    },
    key: "settings.deleteAllFailed",
    en: "Could not delete all data. Please try again.",
    de: "Die Daten konnten nicht gelöscht werden. Bitte versuchen Sie es erneut.",
  },
  {
    what: "a mapping destruction the backend does not answer",
    fail: () => backend.server.handle("/api/projects/p1/mapping/destroy", cutConnection),
    act: destroyMapping,
    key: "destroyMapping.failed",
    en: "Could not destroy the mapping. Please try again.",
    de: "Die Zuordnungstabelle konnte nicht vernichtet werden. Bitte versuchen Sie es erneut.",
  },
  // Another try cannot work for a project deleted meanwhile (from a list that still showed it).
  {
    what: "a mapping destruction of a project that no longer exists",
    fail: () => backend.server.reply("/api/projects/p1/mapping/destroy", projectGone),
    act: destroyMapping,
    key: "destroyMapping.projectGone",
    en: "This project no longer exists.",
    de: "Dieses Projekt existiert nicht mehr.",
  },
  {
    what: "a destruction certificate the backend refuses",
    fail: () => {
      destroyedProject();
      backend.server.reply("/api/projects/p1/mapping/destruction-certificate", serverError);
    },
    act: () => click("destroyMapping.certificate"),
    key: "destroyMapping.certificateFailed",
    en: "Could not save the destruction certificate. Please try again.",
    de: "Das Vernichtungszertifikat konnte nicht gespeichert werden. Bitte versuchen Sie es erneut.",
  },
  {
    what: "a destruction certificate of a project that no longer exists",
    fail: () => {
      destroyedProject();
      backend.server.reply("/api/projects/p1/mapping/destruction-certificate", projectGone);
    },
    act: () => click("destroyMapping.certificate"),
    key: "destroyMapping.projectGone",
    en: "This project no longer exists.",
    de: "Dieses Projekt existiert nicht mehr.",
  },
  {
    what: "a processing log the backend does not answer",
    fail: () => backend.server.handle("/api/processing-log", cutConnection),
    act: () => click("processingLog.open"),
    key: "processingLog.loadFailed",
    en: "Could not load the processing log. Please try again.",
    de: "Das Verarbeitungsprotokoll konnte nicht geladen werden. Bitte versuchen Sie es erneut.",
  },
  {
    what: "a processing log export the backend refuses",
    fail: () => backend.server.reply("/api/processing-log/export", serverError),
    act: async () => {
      await click("processingLog.open");
      await inDialog("processingLog.title", "processingLog.exportCsv");
    },
    key: "processingLog.exportFailed",
    en: "Could not export the processing log as CSV. Please try again.",
    de: "Das Verarbeitungsprotokoll konnte nicht als CSV exportiert werden. Bitte versuchen Sie es erneut.",
  },
];

describe.each([
  ["English", "en", "Error"],
  ["German", "de", "Fehler"],
] as const)("failures on the Data & Privacy screens in %s", (_name, language, bareError) => {
  it.each(cases)("$what says what failed; the cause goes to the console", async (failure) => {
    await i18n.changeLanguage(language);
    failure.fail();
    render(
      <TooltipProvider>
        <PrivacyGroup />
        <Toaster />
      </TooltipProvider>,
    );
    await failure.act();
    await waitFor(() => expect(consoleError).toHaveBeenCalledWith(`[${failure.logged ?? failure.key}]`, expect.anything()));
    await screen.findByText(failure[language]);
    expect(screen.queryByText(bareError, { exact: true })).toBeNull();
  });
});
