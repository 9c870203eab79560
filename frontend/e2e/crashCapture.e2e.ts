// Failures of the page in Chromium become content-free reports at the stand-in's crash-report
// endpoint: one per distinct error, carrying the type and our own code locations only.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { standinSuite } from "./harness";

// The stand-in keeps its crash-report marker in a folder of the test's, not in the home.
const dataDir = mkdtempSync(join(tmpdir(), "quelda-crash-e2e-"));
const suite = standinSuite([], { QUELDA_DATA_DIR: dataDir });
const { browser } = suite;

beforeAll(async () => {
  await suite.standin.putSetting("crash_reporting_enabled", "true");
});
afterAll(() => rmSync(dataDir, { recursive: true, force: true }));

// A script of the page's own origin that fails the way application code does: an uncaught error
// (thrown twice from one place), an unhandled rejection, and an error whose message ends in numbers
// behind an at-sign and holds a line shaped like a frame of our own bundle, all carrying personal data.
const FAULT_SCRIPT = `
function renderCustomerRow() {
  throw new RangeError("Herr Müller, IBAN DE89 3704 0044 0532 0130 00");
}
function saveCustomer() {
  return Promise.reject(new TypeError("max.mustermann@example.com"));
}
function bookAppointment() {
  throw new Error("Termin mit Erika Musterfrau\\n    at Erika Musterfrau (" + location.origin + "/assets/index.js:9:9)\\nmax@mustermann.de um 10:30:45");
}
setTimeout(renderCustomerRow, 0);
setTimeout(renderCustomerRow, 0);
setTimeout(bookAppointment, 0);
setTimeout(() => void saveCustomer(), 0);
`;

// The shapes in which Chromium wrote the message where frames are read: a header with no frames
// after it, and a message replaced after the error was made, whose old last line looks like a
// frame. A last error of our own shows that every report before it has been sent.
const SHAPES_SCRIPT = `
function replacedMessage() {
  const error = new Error("Konto von Max Mustermann\\n    at Max Mustermann (IBAN DE89 3704 0044:5:6)");
  error.message = "replaced";
  throw error;
}
function withoutFrames() {
  Error.stackTraceLimit = 0;
  const error = new TypeError("Termin Max Mustermann max@mustermann.de um 10:30:45");
  Error.stackTraceLimit = 10;
  throw error;
}
function lastOne() {
  throw new RangeError("the end");
}
setTimeout(replacedMessage, 0);
setTimeout(withoutFrames, 0);
setTimeout(lastOne, 0);
`;

type PostedReport = { error_type: string; frames: { file: string; line: number; function: string }[] };

async function queuedReports(): Promise<number> {
  const response = await fetch(`${suite.standin.origin}/api/crash-reports/status`);
  return ((await response.json()) as { queued_count: number }).queued_count;
}

describe("crash capture", () => {
  it("reports uncaught errors and an unhandled rejection once each, without their content", async () => {
    const page = await (await browser.newContext()).newPage();
    await page.route("**/assets/e2e-fault.js", (route) =>
      route.fulfill({ contentType: "text/javascript", body: FAULT_SCRIPT }),
    );
    const posted: string[] = [];
    page.on("request", (request) => {
      if (request.method() === "POST" && request.url().endsWith("/api/crash-reports")) posted.push(request.postData() ?? "");
    });
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();

    await page.addScriptTag({ url: "/assets/e2e-fault.js" });
    await expect.poll(queuedReports, { timeout: 15_000 }).toBe(3);

    const reports = posted.map((body) => JSON.parse(body) as { error_type: string; frames: { file: string; line: number; function: string }[] });
    expect(reports.map((report) => report.error_type).sort()).toEqual(["Error", "RangeError", "TypeError"]);
    for (const report of reports) {
      expect(Object.keys(report).sort()).toEqual(["error_type", "frames"]);
      expect(report.frames[0]).toMatchObject({ file: "/assets/e2e-fault.js" });
      expect(["renderCustomerRow", "saveCustomer", "bookAppointment"]).toContain(report.frames[0].function);
      for (const frame of report.frames) expect(frame.file).toMatch(/^(\/assets\/e2e-fault\.js|<external>)$/);
      expect(report.frames[0].line).toBeGreaterThan(0);
    }
    const everything = posted.join("\n");
    for (const content of ["Müller", "DE89", "mustermann", "Musterfrau", "Termin", "10:30", "127.0.0.1"]) expect(everything).not.toContain(content);
  });

  it("keeps the message out of stacks whose header has no frames after it or a frame-shaped last line", async () => {
    const page = await (await browser.newContext()).newPage();
    await page.route("**/assets/e2e-shapes.js", (route) => route.fulfill({ contentType: "text/javascript", body: SHAPES_SCRIPT }));
    const posted: PostedReport[] = [];
    let lastSent!: () => void;
    const last = new Promise<void>((resolve) => (lastSent = resolve));
    page.on("request", (request) => {
      if (request.method() !== "POST" || !request.url().endsWith("/api/crash-reports")) return;
      const report = JSON.parse(request.postData() ?? "{}") as PostedReport;
      posted.push(report);
      if (report.error_type === "RangeError") lastSent();
    });
    await page.goto(`${suite.standin.origin}/`);
    await page.getByRole("tab", { name: "Anonymize", exact: true }).waitFor();

    await page.addScriptTag({ url: "/assets/e2e-shapes.js" });
    await last;
    // The replaced message's old line is the first frame: a placeholder, so the error counts as
    // one that did not start in our code and is not reported at all.
    expect(posted).toEqual([
      { error_type: "TypeError", frames: [] },
      { error_type: "RangeError", frames: [{ file: "/assets/e2e-shapes.js", line: expect.any(Number), function: "lastOne" }] },
    ]);
    const everything = JSON.stringify(posted);
    for (const content of ["Mustermann", "mustermann", "Termin", "10:30", "IBAN", "DE89", "3704", "Konto"]) expect(everything).not.toContain(content);
  });
});
