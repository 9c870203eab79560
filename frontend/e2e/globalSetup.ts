// Bundles the stand-in backend once per run, unless a built one is named in
// QUELDA_STANDIN_BACKEND (the CMake build puts it at <build>/backend/quelda-backend).
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { TestProject } from "vitest/node";

const standinDir = fileURLToPath(new URL("../../standin-backend/", import.meta.url));
const distIndex = fileURLToPath(new URL("../dist/index.html", import.meta.url));

export default function setup(project: TestProject): void {
  if (!existsSync(distIndex)) throw new Error("frontend/dist is missing: run `npm run build` first");
  let executable = process.env.QUELDA_STANDIN_BACKEND;
  if (!executable) {
    if (!existsSync(join(standinDir, "node_modules"))) {
      execFileSync("npm", ["ci", "--no-audit", "--no-fund"], { cwd: standinDir, stdio: "inherit" });
    }
    executable = join(mkdtempSync(join(tmpdir(), "quelda-e2e-")), "quelda-backend");
    // The test build, like the CMake one: its test hooks let a test damage the processing log.
    execFileSync(process.execPath, [join(standinDir, "build.mjs"), "--out", executable, "--test-build"], {
      stdio: "inherit",
    });
  }
  project.provide("standinBackend", executable);
}

declare module "vitest" {
  export interface ProvidedContext {
    standinBackend: string;
  }
}
