// @vitest-environment node
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startLoopbackServer, type LoopbackServer } from "@/test/loopbackServer";
import { api, ApiError } from "./client";
import { apiBase, setApiToken, setBackendPort } from "./connection";
import { showUnexpectedAnswersWith, UnexpectedAnswerError } from "./shapes";

let server: LoopbackServer;

beforeAll(async () => {
  server = await startLoopbackServer();
});
afterAll(() => server.close());

beforeEach(() => {
  // Inside the shell: the bridge's presence is what counts.
  vi.stubGlobal("window", { __QUELDA__: {} });
  setBackendPort(server.port);
  setApiToken("token-1");
  server.requests.length = 0;
});
afterEach(() => vi.unstubAllGlobals());

const lastRequest = () => server.requests[server.requests.length - 1];
/** For tests of what is sent: the test server's empty answer is not the shape the screens need. */
const sent = (request: Promise<unknown>) =>
  request.catch((error: unknown) => {
    if (!(error instanceof UnexpectedAnswerError)) throw error;
  });
const lastJson = () => JSON.parse(lastRequest().body.toString("utf8"));

describe("connection", () => {
  it("goes to port 8000 inside the shell when the port is unknown", () => {
    setBackendPort(undefined);
    expect(apiBase()).toBe("http://localhost:8000/api");
  });

  it("uses the page's own origin outside the shell", () => {
    vi.stubGlobal("window", {});
    expect(apiBase()).toBe("/api");
  });
});

describe("requestJson", () => {
  it("sends the JSON content type and the token header", async () => {
    await sent(api.settings.get());
    expect(lastRequest().headers["content-type"]).toBe("application/json");
    expect(lastRequest().headers["x-quelda-token"]).toBe("token-1");
  });

  it("sends no token header at all when no token is known", async () => {
    setApiToken(undefined);
    await sent(api.projects.list());
    expect(lastRequest().headers).not.toHaveProperty("x-quelda-token");
  });

  it.each([
    ["a JSON error body", 409, JSON.stringify({ detail: "Busy", error_code: "RULE_CONFLICT" }), "Busy", "RULE_CONFLICT"],
    ["a plain-text 404", 404, "Not Found", "Unknown error", null],
    ["a JSON body without detail", 500, JSON.stringify({ error_code: "X" }), "Unknown error", "X"],
  ])("raises ApiError for %s", async (_case, status, body, detail, code) => {
    server.reply("/api/documents/d1", { status, body });
    const failure = await api.documents.get("d1").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ name: "ApiError", status, detail, message: detail, code });
  });

  it("reports a request without answer as '[fetch URL] name: message'", async () => {
    const closed = await startLoopbackServer();
    await closed.close();
    setBackendPort(closed.port);
    const failure = (await api.settings.get().catch((error: unknown) => error)) as Error;
    expect(failure).not.toBeInstanceOf(ApiError);
    expect(failure.message).toBe(`[fetch http://localhost:${closed.port}/api/settings] TypeError: fetch failed`);
  });

  it("names the full address of a failed request outside the shell", async () => {
    const closed = await startLoopbackServer();
    await closed.close();
    vi.stubGlobal("window", {});
    vi.stubGlobal("location", { href: `http://127.0.0.1:${closed.port}/index.html` });
    const failure = (await api.settings.get().catch((error: unknown) => error)) as Error;
    expect(failure.message).toMatch(new RegExp(`^\\[fetch http://127\\.0\\.0\\.1:${closed.port}/api/settings\\] TypeError: `));
  });
});

describe("request bodies and paths", () => {
  it("posts the empty object for anonymize without types, threshold or labels", async () => {
    await sent(api.anonymization.anonymize("d1", undefined, null, []));
    expect(lastRequest().url).toBe("/api/documents/d1/anonymize");
    expect(lastRequest().body.toString()).toBe("{}");
  });

  it("posts the given anonymize options under their wire names", async () => {
    await sent(api.anonymization.anonymize("d1", ["PERSON"], 0, ["Case"]));
    expect(lastJson()).toEqual({ enabled_types: ["PERSON"], confidence_threshold: 0, disabled_labels: ["Case"] });
  });

  it("leaves project_id out of a paste without project", async () => {
    await sent(api.documents.paste("Hello", "pasted-text.txt"));
    expect(lastJson()).toEqual({ text: "Hello", filename: "pasted-text.txt" });
  });

  it("uploads a file as multipart with project 'default' and the token header only", async () => {
    await sent(api.documents.upload(new File(["abc"], "notes.txt")));
    const request = lastRequest();
    expect(request.headers["content-type"]).toMatch(/^multipart\/form-data; boundary=/);
    expect(request.headers["x-quelda-token"]).toBe("token-1");
    const body = request.body.toString();
    expect(body).toMatch(/name="file"; filename="notes.txt"\r\nContent-Type: application\/octet-stream\r\n\r\nabc/);
    expect(body).toMatch(/name="project_id"\r\n\r\ndefault\r\n/);
  });

  it("wraps a failed upload with the network-failure text, but not a failed rules import", async () => {
    const closed = await startLoopbackServer();
    await closed.close();
    setBackendPort(closed.port);
    const file = new File(["a"], "a.csv");
    await expect(api.documents.upload(file)).rejects.toThrow(/^\[fetch http:\/\/localhost:\d+\/api\/documents\/upload\] /);
    await expect(api.rules.importCsv(file)).rejects.toThrow(/^fetch failed$/);
  });

  it("types a rules import without file type as text/csv and uses its own fallback text", async () => {
    server.reply("/api/rules/import", { status: 413, body: "too big" });
    await expect(api.rules.importCsv(new File(["a"], "rules.csv"))).rejects.toMatchObject({
      detail: "Rules import failed",
    });
    expect(lastRequest().body.toString()).toMatch(/Content-Type: text\/csv/);
  });

  it("sends de-anonymize-file's flags as text", async () => {
    await sent(api.anonymization.deanonymizeFile("p1", new File(["x"], "reply.docx", { type: "application/x-test" })));
    const body = lastRequest().body.toString();
    expect(body).toMatch(/Content-Type: application\/x-test/);
    expect(body).toMatch(/name="project_id"\r\n\r\np1\r\n/);
    expect(body).toMatch(/name="allow_bracketless"\r\n\r\nfalse\r\n/);
  });

  it.each([
    [{}, 50, 0, "/api/processing-log?limit=50&offset=0"],
    [
      { dateTo: "2026-02-01", operation: "rule_created", projectId: "p 1", dateFrom: "" },
      10,
      20,
      "/api/processing-log?project_id=p+1&operation=rule_created&date_to=2026-02-01&limit=10&offset=20",
    ],
  ])("orders the log query %j", async (filter, limit, offset, url) => {
    await sent(api.processingLog.list(filter, limit, offset));
    expect(lastRequest().url).toBe(url);
  });

  it("puts the log export's format and language after the filter", async () => {
    server.reply("/api/processing-log/export", { body: "csv" });
    await api.processingLog.export("csv", "de", { operation: "log_exported" });
    expect(lastRequest().url).toBe("/api/processing-log/export?operation=log_exported&format=csv&lang=de");
  });

  it("encodes ids so that they stay inside their path segment", async () => {
    await sent(api.documents.get("../settings?x=1"));
    expect(lastRequest().url).toBe("/api/documents/..%2Fsettings%3Fx%3D1");
  });
});

describe("answers the screens render", () => {
  const stats = { total_replacements: 1, unique_entities: 1, pii_types_found: ["PERSON"] };
  const result = { anonymized_text: "[PERSON_1]", mapping: [], clusters: [], stats, project_id: "default" };
  const detection = { id: "d1", start: 0, end: 3, text: "Ann", pii_type: "PERSON", confidence: 0.9, status: "pending", source: "ner" };
  const restored = { restored_text: "Ann", replacements_made: 1, unmatched_placeholders: [], exact_restore: true };
  const rule = { id: "r1", term: "Ann", kind: "always_flag" as const, rule_type: "term" as const, pii_type: "PERSON", label: null, case_sensitive: false, whole_word: true, enabled: true, hit_count: 0, last_hit_at: null };
  const project = { id: "p1", name: "Case", document_count: 2, has_mapping: false, mapping_destroyed_at: null };
  const settingsRecord = {
    ui_language: "en", detection_language: "both", default_threshold: "0.5", default_pii_types: [], compute_profile_override: "",
    onboarding_completed: "true", roundtrip_guide_completed: "false", key_backup_done: "false", detection_depth: "thorough",
    crash_reporting_enabled: "false", crash_hint_shown: "false", system_ram_gb: 16, detected_profile: "standard", gpu_available: false,
    crash_reporting_available: true,
  };
  it.each([
    ["an anonymisation without text", "/api/documents/d1/anonymize", { ...result, anonymized_text: null }, () => api.anonymization.anonymize("d1")],
    ["an anonymisation with a mapping of another type", "/api/documents/d1/anonymized", { ...result, mapping: "none" }, () => api.anonymization.getAnonymized("d1")],
    ["an anonymisation whose clusters are no list", "/api/documents/d1/anonymized", { ...result, clusters: {} }, () => api.anonymization.getAnonymized("d1")],
    ["a detection list holding a text offset", "/api/documents/d1/detections", [{ ...detection, start: "0" }], () => api.detection.getDetections("d1")],
    ["a detection of an unknown status", "/api/documents/d1/detections/d1", { ...detection, status: "maybe" }, () => api.detection.update("d1", "d1", { status: "confirmed" })],
    ["a restore without restored text", "/api/anonymization/deanonymize", { ...restored, restored_text: null }, () => api.anonymization.deanonymize("p1", "x")],
    ["a document whose text is a number", "/api/documents/d1", { id: "d1", text: 5, filename: null, mime_type: "text/plain", char_count: 1, status: "uploaded" }, () => api.documents.get("d1")],
    ["a rule list whose rules are a number", "/api/rules", { rules: 3 }, () => api.rules.list()],
    ["a rule list holding a rule without its switch", "/api/rules", { rules: [{ ...rule, enabled: "yes" }] }, () => api.rules.list()],
    ["a created rule without an id", "/api/rules", { ...rule, id: undefined }, () => api.rules.create(rule)],
    ["a profile list of something else", "/api/profiles", { profiles: [{ id: "p1", name: "A" }] }, () => api.profiles.list()],
    ["a project list that is no list", "/api/projects", { projects: [] }, () => api.projects.list()],
    ["a project whose count is text", "/api/projects/p1", { ...project, document_count: "2" }, () => api.projects.get("p1")],
    ["a document list with a member of another shape", "/api/projects/p1/documents", [null], () => api.projects.getDocuments("p1")],
    ["settings whose default types are one text", "/api/settings", { ...settingsRecord, default_pii_types: "all" }, () => api.settings.get()],
    ["a saved setting answered with a number for the language", "/api/settings", { ...settingsRecord, ui_language: 5 }, () => api.settings.update({ ui_language: "de" })],
    ["a model status whose models are a list of names", "/api/models/status", { models: ["slm"], total_download_mb: 0 }, () => api.models.status()],
    ["a log page without entries", "/api/processing-log", { entries: null, total: 0 }, () => api.processingLog.list()],
    ["a security status whose key is a text", "/api/security/status", { has_key: "yes", key_recovery_needed: false }, () => api.security.status()],
  ])("refuses %s with the translated text", async (_case, path, body, request) => {
    server.reply(path, { body: JSON.stringify(body) });
    const failure = await request().catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(UnexpectedAnswerError);
    expect(failure).toMatchObject({ message: "The local service sent an answer Quelda could not read. Please try again." });
  });

  it("passes a well-formed answer on as it came, fields it does not know included", async () => {
    server.reply("/api/documents/d1/anonymize", { body: JSON.stringify({ ...result, extra: 1 }) });
    expect(await api.anonymization.anonymize("d1")).toEqual({ ...result, extra: 1 });
  });

  it("passes the screens' well-formed reads on as they came", async () => {
    const reads: [string, unknown, () => Promise<unknown>][] = [
      ["/api/rules", { rules: [rule] }, () => api.rules.list()],
      ["/api/projects", [project, { ...project, id: "p2", mapping_destroyed_at: "2026-01-01" }], () => api.projects.list()],
      ["/api/settings", { ...settingsRecord, extra: 1 }, () => api.settings.get()],
      ["/api/models/status", { models: { slm: { downloaded: false, size_mb: 800, model_type: "slm" } }, total_download_mb: 800 }, () => api.models.status()],
      ["/api/processing-log", { entries: [{ seq: 1, operation: "rule_created", created_at: "2026-01-01", project_id: null, project_name: null, document_id: null, document_filename: null, details: { count: 1 } }], total: 1 }, () => api.processingLog.list()],
    ];
    for (const [path, body, request] of reads) {
      server.reply(path, { body: JSON.stringify(body) });
      expect(await request()).toEqual(body);
    }
  });

  it("tells the person of an unreadable read, and leaves the answer to a change to its caller", async () => {
    const shown: string[] = [];
    showUnexpectedAnswersWith((error) => shown.push(error.path));
    try {
      server.reply("/api/rules", { body: JSON.stringify({ rules: 3 }) });
      await api.rules.list().catch(() => undefined);
      await api.rules.create(rule).catch(() => undefined);
      server.reply("/api/settings", { body: JSON.stringify({ ui_language: 5 }) });
      await api.settings.get().catch(() => undefined);
      await api.settings.update({ ui_language: "de" }).catch(() => undefined);
    } finally {
      showUnexpectedAnswersWith(null);
    }
    expect(shown).toEqual(["/rules", "/settings"]);
  });
});

describe("downloads", () => {
  it.each([
    [{}, { layoutAdjusted: false, redactedScan: false, attachmentsReplaced: 0, interactiveRemoved: 0 }],
    [
      {
        "X-Quelda-Layout-Adjusted": "1",
        "X-Quelda-Redacted-Scan": "1",
        "X-Quelda-Attachments-Replaced": "3",
        "X-Quelda-Interactive-Removed": "many",
      },
      { layoutAdjusted: true, redactedScan: true, attachmentsReplaced: 3, interactiveRemoved: 0 },
    ],
    [{ "X-Quelda-Layout-Adjusted": "true" }, { layoutAdjusted: false }],
  ])("reads the export headers %j", async (headers, expected) => {
    server.reply("/api/documents/d1/export", { body: "PDF", headers });
    const result = await api.anonymization.exportDocument("d1", "pdf");
    expect(lastRequest().url).toBe("/api/documents/d1/export?format=pdf");
    expect(result).toMatchObject(expected);
    expect(await result.blob.text()).toBe("PDF");
  });

  it("sends downloads with the token header only and uses the call's fallback text", async () => {
    server.reply("/api/projects/p1/mapping/export", { status: 404, body: "<html>" });
    await expect(api.projects.exportMapping("p1", "csv", "en")).rejects.toMatchObject({
      status: 404,
      detail: "Mapping export failed",
      code: null,
    });
    expect(lastRequest().url).toBe("/api/projects/p1/mapping/export?format=csv&lang=en");
    expect(lastRequest().headers).not.toHaveProperty("content-type");
    expect(lastRequest().headers["x-quelda-token"]).toBe("token-1");
  });
});
