import { beforeEach, describe, expect, it, vi } from "vitest";
import type { DocumentListItem, Project } from "@/lib/api/types";
import { json, loopbackBackend } from "@/test/backend";
import type { LoopbackServer } from "@/test/loopbackServer";
import { useDocumentStore } from "@/stores/document";
import { useProjectStore } from "@/stores/project";
import { deleteProject, removeDocument, switchProject } from "./project";
import { WAIT_BOUND_MS } from "@/test/waitBound";

const project = (id: string, extra: Partial<Project> = {}): Project => ({
  id,
  name: id,
  document_count: 2,
  has_mapping: false,
  mapping_destroyed_at: null,
  ...extra,
});

const backend = loopbackBackend();
let server: LoopbackServer;
beforeEach(() => {
  server = backend.server;
});

const listItem = (id: string): DocumentListItem => ({ id, filename: `${id}.txt`, mime_type: "text/plain", status: "uploaded", created_at: "2026-01-01T10:00:00Z" });
const projects = () => useProjectStore.getState();

describe("loadProjects", () => {
  it.each([
    ["keeps the current project when it is still listed", "p2", ["p1", "default", "p2"], "p2"],
    ["falls back to the built-in project", "gone", ["p1", "default"], "default"],
    ["falls back to the first project", "gone", ["p1", "p3"], "p1"],
    ["has none when the list is empty", "gone", [], null],
  ])("%s", async (_case, previous, listed, expected) => {
    useProjectStore.setState({ currentProject: project(previous) });
    server.reply("/api/projects", json(listed.map((id) => project(id, { has_mapping: id === "p2" }))));
    server.reply(`/api/projects/${expected}/documents`, json([listItem("doc1")]));
    await projects().loadProjects();
    expect(projects().currentProject?.id ?? null).toBe(expected);
    expect(projects().hasActiveMapping).toBe(expected === "p2");
    expect(projects().projectDocuments.map((d) => d.id)).toEqual(expected ? ["doc1"] : []);
  });
});

describe("deleteProject", () => {
  it("selects the built-in project after deleting the current one", async () => {
    useProjectStore.setState({ projects: [project("p1"), project("default")], currentProject: project("p1") });
    useDocumentStore.setState({ id: "doc1", status: "loaded" });
    await deleteProject("p1");
    expect(server.requests.at(-1)).toMatchObject({ method: "DELETE", url: "/api/projects/p1" });
    expect(projects().currentProject?.id).toBe("default");
    expect(useDocumentStore.getState().status).toBe("empty");
  });

  it("leaves no current project after deleting the last one", async () => {
    useProjectStore.setState({ projects: [project("p1")], currentProject: project("p1", { has_mapping: true }), hasActiveMapping: true });
    await deleteProject("p1");
    expect(projects().currentProject).toBeNull();
    expect(projects().hasActiveMapping).toBe(false);
  });

  it("lets a refusal reach the caller and keeps the list", async () => {
    server.reply("/api/projects/default", { status: 400, body: JSON.stringify({ detail: "built-in" }) });
    useProjectStore.setState({ projects: [project("default")], currentProject: project("default") });
    await expect(deleteProject("default")).rejects.toThrow("built-in");
    expect(projects().projects).toHaveLength(1);
  });
});

describe("removeDocument", () => {
  it("drops the document, corrects the count and takes the project afresh", async () => {
    useProjectStore.setState({
      projects: [project("p1", { document_count: 1 })],
      currentProject: project("p1", { document_count: 1 }),
      projectDocuments: [{ id: "doc1", filename: null, mime_type: "text/plain", status: "uploaded", created_at: "" }],
    });
    useDocumentStore.setState({ id: "doc1", status: "loaded" });
    server.reply("/api/projects/p1", json(project("p1", { document_count: 0, has_mapping: true })));
    await removeDocument("doc1");
    expect(projects().projectDocuments).toEqual([]);
    expect(projects().currentProject).toMatchObject({ document_count: 0 });
    expect(projects().projects[0]).toMatchObject({ document_count: 0 });
    expect(projects().hasActiveMapping).toBe(true);
    expect(useDocumentStore.getState().status).toBe("empty");
  });

  it("keeps the count at 0 and ignores a failed project refresh", async () => {
    useProjectStore.setState({ projects: [project("p1", { document_count: 0 })], currentProject: project("p1", { document_count: 0 }) });
    server.reply("/api/projects/p1", { status: 500, body: "" });
    await removeDocument("doc9");
    expect(projects().currentProject?.document_count).toBe(0);
  });
});

describe("switchProject and createProject", () => {
  it("ignores an unknown id and switches to a known one with a cleared document", async () => {
    useProjectStore.setState({ projects: [project("p1"), project("p2", { has_mapping: true })], currentProject: project("p1") });
    await switchProject("nope");
    expect(projects().currentProject?.id).toBe("p1");
    useDocumentStore.setState({ id: "doc1", status: "loaded" });
    await switchProject("p2");
    expect(projects().currentProject?.id).toBe("p2");
    expect(projects().hasActiveMapping).toBe(true);
    expect(useDocumentStore.getState().id).toBeNull();
  });

  it("keeps the document list of the project switched to when the one left answers later", async () => {
    useProjectStore.setState({ projects: [project("p1"), project("p2")], currentProject: project("p2") });
    let answerFirst!: () => void;
    server.handle("/api/projects/p1/documents", (_request, response) => {
      answerFirst = () => response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify([listItem("of-p1")]));
    });
    server.reply("/api/projects/p2/documents", json([listItem("of-p2")]));
    const first = switchProject("p1");
    await vi.waitFor(() => expect(answerFirst).toBeDefined(), { timeout: WAIT_BOUND_MS });
    await switchProject("p2");
    answerFirst();
    await first;
    expect(projects().projectDocuments.map((d) => d.id)).toEqual(["of-p2"]);
    expect(projects().isLoadingDocuments).toBe(false);
  });

  it("puts a new project at the front", async () => {
    useProjectStore.setState({ projects: [project("p1")] });
    server.reply("/api/projects", json(project("p9")));
    const created = await projects().createProject("p9");
    expect(created.id).toBe("p9");
    expect(projects().projects.map((p) => p.id)).toEqual(["p9", "p1"]);
  });
});
