import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fakeBridge";

const toastError = vi.hoisted(() => vi.fn());
vi.mock("sonner", () => ({ toast: { error: toastError } }));

// The module keeps the app version per page, so each test loads it afresh.
async function loadShell() {
  vi.resetModules();
  return import("./shell");
}

// The connection module instance the freshly loaded shell layer writes to.
const connection = () => import("@/lib/api/connection");

let bridge: FakeBridge;

beforeEach(() => {
  toastError.mockClear();
});
afterEach(() => {
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("inside the shell", () => {
  beforeEach(() => {
    bridge = installFakeBridge();
  });

  it("keeps the backend port and the token", async () => {
    bridge.handle("get_backend_port", () => 43123);
    bridge.handle("get_api_token", () => "abc");
    const shell = await loadShell();
    await shell.initBackendConnection();
    const { apiBase, authHeaders } = await connection();
    expect(apiBase()).toBe("http://localhost:43123/api");
    expect(authHeaders()).toEqual({ "X-Quelda-Token": "abc" });
  });

  it("falls back to port 8000 and asks no token when the port cannot be had", async () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    bridge.handle("get_api_token", () => "abc");
    const shell = await loadShell();
    await shell.initBackendConnection();
    const { apiBase, authHeaders } = await connection();
    expect(apiBase()).toBe("http://localhost:8000/api");
    expect(authHeaders()).toEqual({});
    expect(bridge.calls.map((call) => call.command)).toEqual(["get_backend_port"]);
    expect(consoleError).toHaveBeenCalledWith("[platform] Failed to get backend port:", expect.anything());
  });

  it("asks the platform for the app version once, whoever asks", async () => {
    bridge.handle("plugin:app|version", () => "2.4.0");
    const shell = await loadShell();
    const versions = await Promise.all([shell.getAppVersion(), shell.getAppVersion(), shell.getAppVersion()]);
    expect(versions).toEqual(["2.4.0", "2.4.0", "2.4.0"]);
    expect(bridge.calls.filter((call) => call.command === "plugin:app|version")).toHaveLength(1);
  });

  it("gives 1.0.3 when the version cannot be read", async () => {
    const shell = await loadShell();
    expect(await shell.getAppVersion()).toBe("1.0.3");
  });

  it.each([
    ["C:\\Users\\ann\\Documents\\Letter.DOCX", "Letter.DOCX", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"],
    ["/home/ann/notes.txt", "notes.txt", "text/plain"],
    ["/home/ann/README", "README", "application/octet-stream"],
    ["/home/ann/photo.jpeg", "photo.jpeg", "application/octet-stream"],
    [{ path: "/tmp/mail.eml" }, "mail.eml", "message/rfc822"],
  ])("picks %j as a file named %s of type %s", async (chosen, name, type) => {
    bridge.handle("plugin:dialog|open", () => chosen);
    bridge.handle("plugin:fs|read_file", () => [104, 105]);
    const shell = await loadShell();
    const file = await shell.pickFile(".txt, .docx,,.eml");
    expect(bridge.calls[0].args).toEqual({ filters: [{ name: "Documents", extensions: ["txt", "docx", "eml"] }] });
    expect(file?.name).toBe(name);
    expect(file?.type).toBe(type);
    expect(await file?.text()).toBe("hi");
  });

  it("reads file bytes that arrive as base64 text", async () => {
    bridge.handle("plugin:dialog|open", () => "/tmp/a.txt");
    bridge.handle("plugin:fs|read_file", () => btoa("\x00\xff\x41"));
    const shell = await loadShell();
    const file = await shell.pickFile(".txt");
    expect([...new Uint8Array(await file!.arrayBuffer())]).toEqual([0, 255, 65]);
  });

  it("gives null without a toast when the dialog is cancelled", async () => {
    bridge.handle("plugin:dialog|open", () => null);
    const shell = await loadShell();
    expect(await shell.pickFile(".txt")).toBeNull();
    expect(toastError).not.toHaveBeenCalled();
  });

  it("shows a toast and gives null when the file cannot be read", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    bridge.handle("plugin:dialog|open", () => "/etc/shadow");
    bridge.handle("plugin:fs|read_file", () => {
      throw "forbidden path: /etc/shadow";
    });
    const shell = await loadShell();
    expect(await shell.pickFile(".txt")).toBeNull();
    expect(toastError).toHaveBeenCalledWith("The chosen file could not be opened. Please try again.");
    const { default: i18n } = await import("@/i18n");
    await i18n.changeLanguage("de");
    try {
      expect(await shell.pickFile(".txt")).toBeNull();
      expect(toastError).toHaveBeenLastCalledWith("Die gewählte Datei konnte nicht geöffnet werden. Bitte versuchen Sie es erneut.");
      expect(bridge.calls.at(-2)?.args).toEqual({ filters: [{ name: "Dokumente", extensions: ["txt"] }] });
    } finally {
      await i18n.changeLanguage("en");
    }
  });

  it("opens the logs folder below the home folder", async () => {
    bridge.handle("plugin:path|resolve_directory", () => "/home/ann");
    bridge.handle("plugin:path|join", (args) => (args?.paths as string[]).join("/"));
    bridge.handle("plugin:opener|open_path", () => null);
    const shell = await loadShell();
    expect(await shell.openLogsFolder()).toBe(true);
    expect(bridge.calls.at(-1)).toEqual({ command: "plugin:opener|open_path", args: { path: "/home/ann/.quelda/logs" } });
  });

  it("reports false when a folder cannot be opened", async () => {
    bridge.handle("plugin:path|resolve_directory", () => "/home/ann");
    bridge.handle("plugin:path|join", (args) => (args?.paths as string[]).join("/"));
    const shell = await loadShell();
    expect(await shell.openDataFolder()).toBe(false);
  });

  it.each([
    [null, null],
    [{ version: "2.0.0", url: "https://quelda.example/releases/2.0.0", notes: null }, "https://quelda.example/releases/2.0.0"],
    [{ version: "2.0.0", url: "https://download.quelda.example/q.msi", notes: null }, "https://download.quelda.example/q.msi"],
    [{ version: "2.0.0", url: "http://quelda.example/q.msi", notes: null }, "https://quelda.example/#download"],
    [{ version: "2.0.0", url: "https://evil.example/q.msi", notes: null }, "https://quelda.example/#download"],
    [{ version: "2.0.0", url: "https://quelda.example.evil.example/", notes: null }, "https://quelda.example/#download"],
    [{ version: "2.0.0", url: "not a url", notes: null }, "https://quelda.example/#download"],
  ])("restricts the manifest %j to the maker's hosts", async (manifest, url) => {
    bridge.handle("check_for_update", () => manifest);
    const shell = await loadShell();
    const result = await shell.checkManifestUpdate();
    expect(result === null ? null : result.url).toBe(url);
  });

  it("lets a failed signed-update check reach the caller", async () => {
    bridge.handle("check_native_update", () => {
      throw "feed unreachable";
    });
    const shell = await loadShell();
    await expect(shell.checkNativeUpdate()).rejects.toBe("feed unreachable");
  });

  it("reports download progress and unsubscribes after a failed install", async () => {
    bridge.handle("install_native_update", () => {
      bridge.emit("update-download-progress", { downloaded: 5, total: 10 });
      bridge.emit("update-download-progress", { downloaded: 7, total: null });
      throw "signature mismatch";
    });
    const progress = vi.fn();
    const shell = await loadShell();
    await expect(shell.installNativeUpdate(progress)).rejects.toBe("signature mismatch");
    expect(progress.mock.calls).toEqual([
      [5, 10],
      [7, null],
    ]);
    expect(bridge.listenerCount("update-download-progress")).toBe(0);
  });

  it("calls back on every backend death and gives a no-op when subscribing fails", async () => {
    const shell = await loadShell();
    const died = vi.fn();
    await shell.onBackendDied(died);
    bridge.emit("backend-died");
    bridge.emit("backend-died");
    expect(died).toHaveBeenCalledTimes(2);
    bridge.failListen.add("backend-died");
    const unlisten = await shell.onBackendDied(died);
    expect(() => unlisten()).not.toThrow();
  });

  it("falls back to the browser when a platform call fails", async () => {
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    const confirm = vi.spyOn(window, "confirm").mockImplementation(() => true);
    const shell = await loadShell();
    await shell.openExternal("mailto:support@quelda.example");
    expect(open).toHaveBeenCalledWith("mailto:support@quelda.example", "_blank");
    expect(await shell.confirmDialog("Delete?")).toBe(true);
    expect(confirm).toHaveBeenCalledWith("Delete?");
  });

  it("asks a native yes/no question", async () => {
    bridge.handle("plugin:dialog|confirm", () => false);
    const shell = await loadShell();
    expect(await shell.confirmDialog("Delete?")).toBe(false);
    expect(bridge.calls[0].args).toEqual({ message: "Delete?", title: "Quelda", kind: "warning" });
  });

  it("copies through the platform clipboard", async () => {
    bridge.handle("plugin:clipboard-manager|write_text", () => null);
    const shell = await loadShell();
    await shell.copyText("[PERSON_1]");
    expect(bridge.calls[0]).toEqual({ command: "plugin:clipboard-manager|write_text", args: { text: "[PERSON_1]" } });
  });
});

describe("outside the shell", () => {
  it("has its fallbacks", async () => {
    const shell = await loadShell();
    expect(shell.isInShell()).toBe(false);
    await shell.initBackendConnection();
    expect((await connection()).apiBase()).toBe("/api");
    expect(await shell.getAppVersion()).toBe("1.0.3");
    expect(await shell.checkManifestUpdate()).toBeNull();
    expect(await shell.checkNativeUpdate()).toBeNull();
    expect(await shell.openLogsFolder()).toBe(false);
    expect(await shell.openDataFolder()).toBe(false);
    expect(() => shell.sendBootBeacon()).not.toThrow();
    const unlisten = await shell.onBackendDied(() => undefined);
    expect(unlisten()).toBeUndefined();
  });

  it("lets a failed browser clipboard write reach the caller", async () => {
    const writeText = vi.fn().mockRejectedValue(new Error("denied"));
    vi.stubGlobal("navigator", { clipboard: { writeText } });
    const shell = await loadShell();
    await expect(shell.copyText("x")).rejects.toThrow("denied");
    vi.unstubAllGlobals();
  });

  it("picks a file through a hidden file input with the accept list", async () => {
    const shell = await loadShell();
    const click = vi.spyOn(HTMLInputElement.prototype, "click").mockImplementation(function (this: HTMLInputElement) {
      const file = new File(["x"], "a.txt");
      Object.defineProperty(this, "files", { value: [file] });
      expect(this.accept).toBe(".txt,.pdf");
      this.dispatchEvent(new Event("change"));
    });
    const file = await shell.pickFile(".txt,.pdf");
    expect(file?.name).toBe("a.txt");
    expect(click).toHaveBeenCalledOnce();
    expect(document.querySelector("input[type=file]")).toBeNull();
  });
});
