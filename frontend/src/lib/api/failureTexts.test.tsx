// A failure the backend explains in its own English, or with a code the tables do not know, reaches
// the person as a sentence in their language naming what failed; the backend's words go to the
// console. The screens that show these failures, against a loopback backend, in both languages.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactElement } from "react";
import type { ServerResponse } from "node:http";
import { toast, Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadDocument, loadSample, pasteText } from "@/actions/document";
import DeAnonymizeTab from "@/deanonymize/DeAnonymizeTab";
import { startDetection } from "@/detection/run";
import i18n from "@/i18n";
import { IntakePanel } from "@/intake/IntakePanel";
import ModelDownloadProgress from "@/models/ModelDownloadProgress";
import { useAnonymizationStore } from "@/stores/anonymization";
import { useDetectionStore } from "@/stores/detection";
import { useDocumentStore } from "@/stores/document";
import { useProjectStore } from "@/stores/project";
import { json, loopbackBackend } from "@/test/backend";

const backend = loopbackBackend();
let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
  useProjectStore.setState({ currentProject: { id: "p1", name: "Letters", document_count: 1, has_mapping: true, mapping_destroyed_at: null } });
});
afterEach(() => {
  vi.restoreAllMocks();
  toast.dismiss();
});

const refusal = (detail: string, code?: string) => ({ status: 422, body: JSON.stringify({ detail, ...(code ? { error_code: code } : {}) }) });
const cutConnection = (_request: unknown, response: ServerResponse) => response.socket?.resetAndDestroy();
const t = (key: string) => i18n.t(key);

async function restoreText() {
  useAnonymizationStore.setState({ mapping: [{ placeholder: "[PERSON_1]", original_text: "Anna", pii_type: "PERSON", occurrences: 1 }], projectId: "p1" });
  render(<DeAnonymizeTab />);
  fireEvent.change(screen.getByRole("textbox"), { target: { value: "Dear [PERSON_1]" } });
  fireEvent.click(screen.getByRole("button", { name: t("deanonymize.title") }));
}

async function detect() {
  useDocumentStore.setState({ id: "doc1", status: "loaded", text: "Dear Anna" });
  await startDetection("doc1");
}

/** The detection's failure is shown as the store holds it, above the review. */
const detectionError = (text: string) => waitFor(() => expect(useDetectionStore.getState().error).toBe(text));

interface Case {
  what: string;
  /** Where the failure shows, rendered before the action. */
  screen?: ReactElement;
  fail: () => void;
  act: () => Promise<unknown>;
  shown?: (text: string) => Promise<unknown>;
  /** The text's key; the backend's words go to the console under it unless the code has a text. */
  key: string;
  logged: boolean;
  en: string;
  de: string;
}

const cases: Case[] = [
  {
    what: "a paste refused with a code the tables do not know",
    screen: <IntakePanel />,
    fail: () => backend.server.reply("/api/documents/paste", refusal("Odd failure", "NEW_CODE")),
    act: () => pasteText("Dear Anna"),
    key: "apiErrors.pasteFailed",
    logged: true,
    en: "The text could not be loaded. Please try again.",
    de: "Der Text konnte nicht geladen werden. Bitte versuchen Sie es erneut.",
  },
  {
    what: "a paste refused with a code the tables know",
    screen: <IntakePanel />,
    fail: () => backend.server.reply("/api/documents/paste", refusal("Project gone", "PROJECT_NOT_FOUND")),
    act: () => pasteText("Dear Anna"),
    key: "apiErrors.PROJECT_NOT_FOUND",
    logged: false,
    en: "The selected project no longer exists. Choose another project and try again.",
    de: "Das ausgewählte Projekt existiert nicht mehr. Wählen Sie ein anderes Projekt und versuchen Sie es erneut.",
  },
  {
    what: "a sample whose connection is cut",
    screen: <IntakePanel />,
    fail: () => backend.server.handle("/api/documents/sample", cutConnection),
    act: () => loadSample("en"),
    key: "apiErrors.sampleFailed",
    logged: true,
    en: "The sample document could not be loaded. Please try again.",
    de: "Das Beispieldokument konnte nicht geladen werden. Bitte versuchen Sie es erneut.",
  },
  {
    what: "a stored document refused with an English detail and no code",
    screen: <IntakePanel />,
    fail: () => backend.server.reply("/api/documents/doc1", { status: 500, body: JSON.stringify({ detail: "Database is locked" }) }),
    act: () => loadDocument("doc1"),
    key: "apiErrors.loadFailed",
    logged: true,
    en: "The document could not be opened. Please try again.",
    de: "Das Dokument konnte nicht geöffnet werden. Bitte versuchen Sie es erneut.",
  },
  {
    what: "a restore refused with an English detail",
    fail: () => backend.server.reply("/api/anonymization/deanonymize", refusal("No mapping exists for this project.", "MAPPING_GONE")),
    act: restoreText,
    key: "deanonymize.failed",
    logged: true,
    en: "De-anonymization failed",
    de: "De-Anonymisierung fehlgeschlagen",
  },
  {
    what: "a detection that cannot start, with an English detail",
    fail: () => backend.server.reply("/api/documents/doc1/detect", refusal("Document is empty")),
    act: detect,
    shown: detectionError,
    key: "detection.failed",
    logged: true,
    en: "Detection failed. Please try again.",
    de: "Die Erkennung ist fehlgeschlagen. Bitte versuchen Sie es erneut.",
  },
  {
    what: "a detection whose stream ends in an error event with an English message",
    fail: () =>
      backend.server.reply("/api/documents/doc1/detect", {
        headers: { "Content-Type": "text/event-stream" },
        body: `event: error\ndata: ${JSON.stringify({ message: "NER model crashed" })}\n\n`,
      }),
    act: detect,
    shown: detectionError,
    key: "toast.detectionFailed",
    logged: true,
    en: "Detection failed",
    de: "Erkennung fehlgeschlagen",
  },
  {
    what: "a model download refused with an English detail",
    screen: <ModelDownloadProgress onComplete={() => undefined} />,
    fail: () => {
      backend.server.reply("/api/models/status", json({ models: { ocr: { model_type: "ocr", size_mb: 10, downloaded: false } }, total_download_mb: 10 }));
      backend.server.reply("/api/models/download", { status: 507, ...json({ detail: "Disk full" }) });
    },
    act: async () => fireEvent.click(await screen.findByRole("button", { name: t("onboarding.downloadButton") })),
    key: "onboarding.modelError",
    logged: true,
    en: "Download failed",
    de: "Download fehlgeschlagen",
  },
];

describe.each(["en", "de"] as const)("a backend failure in %s", (language) => {
  it.each(cases)("$what names what failed; the backend's words go to the console", async (failure) => {
    await i18n.changeLanguage(language);
    failure.fail();
    render(
      <>
        {failure.screen}
        <Toaster />
      </>,
    );
    await failure.act();
    await (failure.shown ?? ((text: string) => screen.findByText(text)))(failure[language]);
    const logged = consoleError.mock.calls.filter(([first]: unknown[]) => first === `[${failure.key}]`);
    expect(logged.length > 0).toBe(failure.logged);
    for (const english of ["Odd failure", "Database is locked", "No mapping exists for this project.", "Document is empty", "NER model crashed", "Disk full"]) {
      expect(screen.queryByText(english, { exact: false })).toBeNull();
    }
  });
});
