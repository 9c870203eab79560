// Puts documents and mappings into the stand-in through its HTTP API, for tests whose subject
// comes after anonymising.
import type { AnonymizationResult, DocumentRecord } from "@/lib/api/types";

async function call<T>(origin: string, path: string, body?: unknown): Promise<T> {
  const response = await fetch(`${origin}/api${path}`, {
    method: body === undefined ? "GET" : "POST",
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${path} answered ${response.status}: ${await response.text()}`);
  return (await response.json()) as T;
}

/** Pastes the text into the project, runs the detection to its end and anonymises it. */
export async function seedAnonymized(origin: string, text: string, projectId = "default", filename?: string): Promise<AnonymizationResult> {
  const document = await call<DocumentRecord>(origin, "/documents/paste", { text, project_id: projectId, filename });
  const stream = await fetch(`${origin}/api/documents/${document.id}/detect`, { method: "POST" });
  if (!stream.ok) throw new Error(`detect answered ${stream.status}`);
  await stream.text();
  return call<AnonymizationResult>(origin, `/documents/${document.id}/anonymize`, {});
}

/** A project's id by name, from the stand-in's list. */
export async function projectIdByName(origin: string, name: string): Promise<string> {
  const projects = await call<{ id: string; name: string }[]>(origin, "/projects");
  const project = projects.find((p) => p.name === name);
  if (!project) throw new Error(`no project named ${name}`);
  return project.id;
}

/** Deletes every project but the built-in one, so each test starts from that alone. */
export async function removeProjects(origin: string): Promise<void> {
  const projects = await call<{ id: string }[]>(origin, "/projects");
  for (const { id } of projects) {
    if (id !== "default") await fetch(`${origin}/api/projects/${id}`, { method: "DELETE" });
  }
}
