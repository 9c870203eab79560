import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import i18n from "@/i18n";
import { connectTo, disconnect, json } from "@/test/backend";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fakeBridge";
import { startLoopbackServer, type LoopbackServer } from "@/test/loopbackServer";
import { resetStores } from "@/test/resetStores";
import { useDocumentStore } from "@/stores/document";
import { useProjectStore } from "@/stores/project";
import { DropZone } from "./DropZone";
import { fileRefusal, MAX_FILE_BYTES } from "./fileChecks";
import { IntakePanel } from "./IntakePanel";
import { OpenFileButton } from "./OpenFileButton";

const toastError = vi.hoisted(() => vi.fn());
vi.mock("sonner", () => ({ toast: { error: toastError, info: vi.fn(), success: vi.fn() } }));

const DOCX = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

beforeEach(async () => {
  resetStores();
  toastError.mockClear();
  await i18n.changeLanguage("en");
});

describe("file checks", () => {
  it.each([
    ["exactly 50 MB", { name: "a.pdf", type: "application/pdf", size: MAX_FILE_BYTES }, null],
    ["one byte more", { name: "a.pdf", type: "application/pdf", size: MAX_FILE_BYTES + 1 }, "File too large. Maximum size is 50 MB."],
    ["too large and of a refused type", { name: "a.png", type: "image/png", size: MAX_FILE_BYTES + 1 }, "File too large. Maximum size is 50 MB."],
    ["a legacy Word file the browser typed", { name: "old.doc", type: "application/msword", size: 10 }, "Legacy .doc format is not supported. Please save as .docx in Microsoft Word or LibreOffice."],
    ["a legacy Excel file", { name: "old.xls", type: "application/vnd.ms-excel", size: 10 }, "Legacy .xls format is not supported. Please save as .xlsx in Microsoft Excel or LibreOffice."],
    ["a legacy Word file without a type", { name: "old.doc", type: "", size: 10 }, null],
    ["Markdown without a type", { name: "notes.md", type: "", size: 10 }, null],
    ["a Word file sent as octet-stream", { name: "x.docx", type: "application/octet-stream", size: 10 }, null],
    ["an image", { name: "photo.png", type: "image/png", size: 10 }, "Unsupported file type: photo.png"],
    ["a capital extension typed by the shell", { name: "SCAN.PDF", type: "application/pdf", size: 10 }, null],
    ["RTF as text/rtf", { name: "a.rtf", type: "text/rtf", size: 10 }, null],
    ["a DOCX", { name: "a.docx", type: DOCX, size: 10 }, null],
  ])("%s", (_case, facts, refusal) => {
    expect(fileRefusal(facts)).toBe(refusal);
  });
});

describe("in the shell", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
  });
  afterEach(removeFakeBridge);

  const readCalls = () => bridge.calls.filter((c) => c.command === "plugin:fs|read_file");

  it("refuses a picked file by its size before reading it", async () => {
    bridge.handle("plugin:dialog|open", () => "/home/ann/huge.pdf");
    bridge.handle("plugin:fs|stat", () => ({ size: 3 * 1024 ** 3, isFile: true }));
    const onFile = vi.fn();
    render(<OpenFileButton onFile={onFile} />);
    fireEvent.click(screen.getByRole("button", { name: "Open File" }));
    await waitFor(() => expect(toastError).toHaveBeenCalledWith("File too large. Maximum size is 50 MB."));
    expect(readCalls()).toEqual([]);
    expect(onFile).not.toHaveBeenCalled();
  });

  it("takes the first dropped path, named and typed from the path", async () => {
    bridge.handle("plugin:fs|stat", () => ({ size: 2, isFile: true }));
    bridge.handle("plugin:fs|read_file", () => [104, 105]);
    const onFile = vi.fn();
    render(<DropZone onFile={onFile}>box</DropZone>);
    await waitFor(() => expect(bridge.listenerCount("drag-drop")).toBe(1));
    act(() => bridge.emit("drag-enter", { paths: ["C:\\Users\\ann\\SCAN.PDF"] }));
    expect(screen.getByText("box").closest("[data-dragging]")).not.toBeNull();
    act(() => bridge.emit("drag-drop", { paths: ["C:\\Users\\ann\\SCAN.PDF", "/tmp/second.txt", "/tmp/third.txt"] }));
    await waitFor(() => expect(onFile).toHaveBeenCalledOnce());
    const file: File = onFile.mock.calls[0][0];
    expect([file.name, file.type, await file.text()]).toEqual(["SCAN.PDF", "application/pdf", "hi"]);
    expect(readCalls()).toHaveLength(1);
    expect(screen.getByText("box").closest("[data-dragging]")).toBeNull();
  });

  it("tells the person when a dropped path cannot be read", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    bridge.handle("plugin:fs|stat", () => {
      throw "failed to read file at path /tmp/gone.txt: No such file or directory";
    });
    render(<DropZone onFile={vi.fn()}>box</DropZone>);
    await waitFor(() => expect(bridge.listenerCount("drag-drop")).toBe(1));
    act(() => bridge.emit("drag-drop", { paths: ["/tmp/gone.txt"] }));
    await waitFor(() => expect(toastError).toHaveBeenCalledWith("The file could not be opened. Please try again."));
  });

  it("keeps working through the page's drops when the window's drag events cannot be heard", async () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    bridge.failListen.add("drag-drop");
    const onText = vi.fn();
    render(<DropZone onText={onText}>box</DropZone>);
    await waitFor(() => expect(consoleError).toHaveBeenCalled());
    fireEvent.drop(screen.getByText("box"), { dataTransfer: { files: [], getData: () => "  dropped\n" } });
    expect(onText).toHaveBeenCalledWith("  dropped\n");
  });
});

describe("the intake panel", () => {
  let server: LoopbackServer;
  beforeAll(async () => {
    server = await startLoopbackServer();
  });
  afterAll(() => server.close());
  beforeEach(() => {
    connectTo(server);
    server.requests.length = 0;
    server.reply("/api/documents/paste", json({ id: "doc1", text: "x", filename: null, mime_type: "text/plain", char_count: 1, status: "uploaded" }));
    useProjectStore.setState({ currentProject: { id: "p1", name: "P", document_count: 0, has_mapping: false, mapping_destroyed_at: null } });
  });
  afterEach(disconnect);

  it("counts the text, warns about a large one and sends it trimmed", async () => {
    render(<IntakePanel />);
    const area = screen.getByRole("textbox");
    const button = screen.getByRole("button", { name: "Load Text" });
    fireEvent.change(area, { target: { value: "   \n " } });
    expect(screen.getByText("5 characters")).toBeTruthy();
    expect((button as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(area, { target: { value: "a".repeat(100_001) } });
    expect(screen.getByText("Large text (100K+ characters). Processing may take longer.")).toBeTruthy();
    fireEvent.change(area, { target: { value: "\n  Dear Ann,\n" } });
    // A long box is read once typing pauses, not on every key.
    await waitFor(() => expect(screen.queryByText(/Large text/)).toBeNull());
    fireEvent.click(button);
    await waitFor(() => expect(useDocumentStore.getState().status).toBe("loaded"));
    expect(JSON.parse(server.requests[0].body.toString())).toEqual({ text: "Dear Ann,", project_id: "p1" });
  });

  it("counts a long text once typing pauses, and keeps it as the draft when the box goes before that", async () => {
    const count = (digits: string) => new RegExp(`^${digits.replace(/(\d)(?=(\d{3})+$)/g, "$1[,.\u202f\u00a0]?")} characters$`);
    const first = render(<IntakePanel />);
    const area = () => screen.getByRole("textbox") as HTMLTextAreaElement;
    fireEvent.change(area(), { target: { value: "a".repeat(30_000) } });
    expect(screen.getByText(count("30000"))).toBeTruthy();
    fireEvent.change(area(), { target: { value: `${"a".repeat(30_000)}b` } });
    await screen.findByText(count("30001"));
    expect(useDocumentStore.getState().draft).toBe(`${"a".repeat(30_000)}b`);

    fireEvent.change(area(), { target: { value: "x".repeat(40_000) } });
    first.unmount();
    expect(useDocumentStore.getState().draft).toBe("x".repeat(40_000));
    render(<IntakePanel />);
    expect(area().value).toBe("x".repeat(40_000));
    expect(screen.getByText(count("40000"))).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Load Text" }));
    await waitFor(() => expect(useDocumentStore.getState().status).toBe("loaded"));
    expect(JSON.parse(server.requests[0].body.toString())).toEqual({ text: "x".repeat(40_000), project_id: "p1" });
    expect(useDocumentStore.getState().draft).toBe("");
  });

  it("sends dropped text unchanged and offers the sample only while the project is empty", async () => {
    render(<IntakePanel />);
    expect(screen.getByRole("button", { name: "Try a sample document" })).toBeTruthy();
    fireEvent.drop(screen.getByRole("textbox"), { dataTransfer: { files: [], getData: () => "\n Ann \n" } });
    await waitFor(() => expect(server.requests).toHaveLength(1));
    expect(JSON.parse(server.requests[0].body.toString()).text).toBe("\n Ann \n");
    act(() => useProjectStore.setState({ projectDocuments: [{ id: "doc1", filename: null, mime_type: "text/plain", status: "uploaded", created_at: "" }] }));
    expect(screen.queryByRole("button", { name: "Try a sample document" })).toBeNull();
  });

  it.each([
    ["old Mac line ends", "Ann\rBerlin\r\rEnd", "Ann\nBerlin\n\nEnd"],
    ["Windows line ends kept", "Ann\r\nBerlin\r\n", "Ann\r\nBerlin\r\n"],
    ["a mix", "Ann\r\nBerlin\rEnd\n", "Ann\r\nBerlin\nEnd\n"],
  ])("reads dropped text with %s as lines", async (_case, dropped, sent) => {
    render(<IntakePanel />);
    fireEvent.drop(screen.getByRole("textbox"), { dataTransfer: { files: [], getData: () => dropped } });
    await waitFor(() => expect(server.requests).toHaveLength(1));
    expect(JSON.parse(server.requests[0].body.toString()).text).toBe(sent);
  });
});
