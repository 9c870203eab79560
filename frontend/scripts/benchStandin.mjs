// The stand-in backend for the benchmarks, serving the built front end (../dist, or the folder
// named by QUELDA_BENCH_DIST, to compare a build kept aside): the one named by
// QUELDA_STANDIN_BACKEND, else one bundled from ../standin-backend.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

export const distDir = process.env.QUELDA_BENCH_DIST ?? fileURLToPath(new URL("../dist/", import.meta.url));
const standinDir = fileURLToPath(new URL("../../standin-backend/", import.meta.url));

function standinExecutable() {
  if (process.env.QUELDA_STANDIN_BACKEND) return process.env.QUELDA_STANDIN_BACKEND;
  if (!existsSync(join(standinDir, "node_modules"))) execFileSync("npm", ["ci", "--no-audit", "--no-fund"], { cwd: standinDir, stdio: "inherit" });
  const out = join(mkdtempSync(join(tmpdir(), "quelda-bench-")), "quelda-backend");
  execFileSync(process.execPath, [join(standinDir, "build.mjs"), "--out", out], { stdio: "inherit" });
  return out;
}

export async function startStandin() {
  const child = spawn(standinExecutable(), ["serve", "--host", "127.0.0.1", "--port", "0", "--frontend-dir", distDir], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const port = await new Promise((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`stand-in exited with ${code}`)));
    createInterface({ input: child.stdout }).on("line", (line) => {
      const match = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(line);
      if (match) resolve(Number(match[1]));
    });
  });
  return { child, origin: `http://127.0.0.1:${port}` };
}
