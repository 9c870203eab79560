import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fakeBridge";
import { certificateFileName } from "@/settings/privacy/compliance";
import { mappingFileName } from "@/anonymize/mappingGroups";
import { anonymizedFileName, downloadBase64, downloadBlob, MAX_FILE_NAME_BYTES, safeBaseName, utf8Length } from "./download";

describe("safeBaseName", () => {
  it.each([
    ["letter.docx", "letter.docx"],
    ["Client A report.pdf", "Client A report.pdf"],
    ["../../etc/passwd", "passwd"],
    ["C:\\Users\\anna\\letter.docx", "letter.docx"],
    ["folder/", "download"],
    ["..", "download"],
    [".hidden", "hidden"],
    ["...dots.txt", "dots.txt"],
    ["a..b.txt", "a.b.txt"],
    ["tab\there\u0000.txt", "tabhere.txt"],
    ["line\r\nbreak.csv", "linebreak.csv"],
    ["\u0085next.txt", "next.txt"],
    ["  spaced  ", "spaced"],
    ["trailing.", "trailing"],
    ["", "download"],
    ["Müller & Söhne – Vertrag.pdf", "Müller & Söhne – Vertrag.pdf"],
  ])("%j becomes %j", (name, expected) => {
    expect(safeBaseName(name)).toBe(expected);
  });

  it("uses the caller's fallback when nothing is left", () => {
    expect(safeBaseName("/", "document")).toBe("document");
  });

  it("shortens an overlong name but keeps its extension", () => {
    const shortened = safeBaseName(`${"x".repeat(400)}.docx`);
    expect(shortened.endsWith(".docx")).toBe(true);
    expect(utf8Length(shortened)).toBe(MAX_FILE_NAME_BYTES);
  });
});

describe("file names within the file system's bytes", () => {
  const LIMIT = MAX_FILE_NAME_BYTES;
  // Names whose stem must be cut by bytes before the suffix: [case, saved name, kept tail, expected stem].
  it.each<[string, string, string, string]>([
    ["ASCII", anonymizedFileName(`${"x".repeat(300)}.docx`, "pdf"), "_anonymized.pdf", "x".repeat(LIMIT - 15)],
    ["umlauts", anonymizedFileName(`${"ä".repeat(200)}.docx`, "pdf"), "_anonymized.pdf", "ä".repeat(Math.floor((LIMIT - 15) / 2))],
    ["CJK", anonymizedFileName(`${"契約".repeat(60)}.txt`, "txt"), "_anonymized.txt", "契約".repeat(37)],
    ["a decomposed umlaut, never parted from its letter", anonymizedFileName(`a${"u\u0308".repeat(100)}.txt`, "txt"), "_anonymized.txt", `a${"u\u0308".repeat(73)}`],
    ["exactly at the limit", anonymizedFileName(`${"ö".repeat(111)}.docx`, "pdf"), "_anonymized.pdf", "ö".repeat(111)],
    ["one byte over the limit", anonymizedFileName(`${"ö".repeat(111)}x.docx`, "pdf"), "_anonymized.pdf", "ö".repeat(111)],
    ["a mapping of a project named in CJK", mappingFileName("顧客".repeat(50), "p1", "xlsx"), "_mapping.xlsx", "顧客".repeat(37)],
    ["a certificate of a project named with umlauts", certificateFileName("Müller".repeat(60), "p1"), "_destruction-certificate.pdf", `${"Müller".repeat(29)}Mülle`],
    ["a restored file the backend named", safeBaseName(`${"ü".repeat(150)}_restored.docx`), "_restored.docx", "ü".repeat(111)],
    ["a short name, untouched", anonymizedFileName("Vertrag Müller.docx", "docx"), "_anonymized.docx", "Vertrag Müller"],
  ])("%s", (_, saved, tail, stem) => {
    expect(saved).toBe(stem + tail);
    expect(utf8Length(saved)).toBeLessThanOrEqual(LIMIT);
    // Saving cleans the name once more; a fitted name comes through whole.
    expect(safeBaseName(saved)).toBe(saved);
  });
});

describe("anonymizedFileName", () => {
  it.each<[string | null, string, string]>([
    ["letter.final.docx", "pdf", "letter.final_anonymized.pdf"],
    ["report", "pdf", "report_anonymized.pdf"],
    [null, "txt", "document_anonymized.txt"],
    ["", "txt", "document_anonymized.txt"],
    ["mail.msg", "eml", "mail_anonymized.eml"],
    ["../secret/plan.docx", "docx", "plan_anonymized.docx"],
    ["..\\..\\plan.txt", "txt", "plan_anonymized.txt"],
    [".profile", "txt", "profile_anonymized.txt"],
    ["..", "txt", "document_anonymized.txt"],
    ["bad\u0007name.csv", "csv", "badname_anonymized.csv"],
    // Stems that name nothing.
    ["_.txt", "txt", "document_anonymized.txt"],
    ["- _ -.pdf", "pdf", "document_anonymized.pdf"],
    ["\u0001.txt", "txt", "txt_anonymized.txt"],
    ["a_.txt", "txt", "a__anonymized.txt"],
  ])("%j as %s is saved as %j", (name, extension, expected) => {
    expect(anonymizedFileName(name, extension)).toBe(expected);
  });
});

describe("downloadBlob", () => {
  let clicked: { href: string; download: string }[];
  let revoked: string[];

  beforeEach(() => {
    vi.useFakeTimers();
    clicked = [];
    revoked = [];
    let next = 0;
    vi.spyOn(URL, "createObjectURL").mockImplementation(() => `blob:test/${++next}`);
    vi.spyOn(URL, "revokeObjectURL").mockImplementation((url) => void revoked.push(url));
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.href, download: this.download });
    });
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("starts the download under the reduced name and keeps the blob until the download has begun", async () => {
    await downloadBlob(new Blob(["x"]), "../escape/.notes.txt");
    expect(clicked).toEqual([{ href: "blob:test/1", download: "notes.txt" }]);
    expect(revoked).toEqual([]);
    expect(document.querySelector("a[download]")).toBeNull();
    await vi.runAllTimersAsync();
    expect(revoked).toEqual(["blob:test/1"]);
  });

  it("decodes base64 into the saved bytes and rejects malformed base64", async () => {
    let saved: Blob | undefined;
    vi.mocked(URL.createObjectURL).mockImplementation((blob) => {
      saved = blob as Blob;
      return "blob:test/b64";
    });
    await downloadBase64("AAEC/w==", "application/pdf", "a.pdf");
    expect(saved?.type).toBe("application/pdf");
    expect([...new Uint8Array(await saved!.arrayBuffer())]).toEqual([0, 1, 2, 255]);
    await expect(downloadBase64("not base64!", "application/pdf", "a.pdf")).rejects.toThrow();
  });
});

describe("downloadBlob inside the shell", () => {
  let bridge: FakeBridge;
  let revoked: string[];

  beforeEach(() => {
    bridge = installFakeBridge();
    revoked = [];
    vi.spyOn(URL, "createObjectURL").mockImplementation(() => "blob:shell/1");
    vi.spyOn(URL, "revokeObjectURL").mockImplementation((url) => void revoked.push(url));
  });
  afterEach(() => {
    // The spies first: the fake bridge puts the page's own click back last.
    vi.restoreAllMocks();
    removeFakeBridge();
  });

  const clickThen = (answer: () => void) =>
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => queueMicrotask(answer));

  it("settles once the shell reports this download written, and only then releases the blob", async () => {
    clickThen(() => {
      bridge.emit("download-finished", { url: "blob:shell/other", name: "x.txt" });
      expect(revoked).toEqual([]);
      bridge.emit("download-finished", { url: "blob:shell/1", name: "a (1).txt" });
    });
    await downloadBlob(new Blob(["x"]), "a.txt");
    expect(revoked).toEqual(["blob:shell/1"]);
    expect(bridge.listenerCount("download-finished") + bridge.listenerCount("download-failed")).toBe(0);
  });

  it("rejects when the shell reports the download failed", async () => {
    clickThen(() => bridge.emit("download-failed", { url: "blob:shell/1", error: "No space left on device" }));
    await expect(downloadBlob(new Blob(["x"]), "a.txt")).rejects.toThrow("No space left on device");
    expect(revoked).toEqual(["blob:shell/1"]);
  });

  it("falls back to the browser's way when the shell refuses to report", async () => {
    bridge.failListen.add("download-finished");
    vi.useFakeTimers();
    try {
      clickThen(() => undefined);
      await downloadBlob(new Blob(["x"]), "a.txt");
      expect(revoked).toEqual([]);
      await vi.runAllTimersAsync();
      expect(revoked).toEqual(["blob:shell/1"]);
    } finally {
      vi.useRealTimers();
    }
  });
});
