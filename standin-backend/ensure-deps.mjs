// Installs the npm packages with `npm ci` unless node_modules already matches package-lock.json.
// Several build folders share this source folder, so installs are serialised by a lock folder and
// a build that finds the packages current leaves them alone.
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const lockDir = join(here, '.npm-ci.lock');
const WAIT_LIMIT_MS = 10 * 60 * 1000;

function mtime(path) {
  try {
    return statSync(path).mtimeMs;
  } catch {
    return null;
  }
}

function current() {
  const installed = mtime(join(here, 'node_modules', '.package-lock.json'));
  return installed !== null && installed >= mtime(join(here, 'package-lock.json')) && installed >= mtime(join(here, 'package.json'));
}

function tryLock() {
  try {
    mkdirSync(lockDir);
    return true;
  } catch {
    const age = Date.now() - (mtime(lockDir) ?? Date.now());
    if (age > WAIT_LIMIT_MS) rmSync(lockDir, { recursive: true, force: true });
    return false;
  }
}

async function main() {
  const deadline = Date.now() + WAIT_LIMIT_MS;
  while (!current()) {
    if (tryLock()) {
      try {
        if (!current()) execFileSync('npm', ['ci', '--no-audit', '--no-fund', '--loglevel=error'], { cwd: here, stdio: 'inherit' });
      } finally {
        rmSync(lockDir, { recursive: true, force: true });
      }
      return;
    }
    if (Date.now() > deadline) throw new Error(`another npm ci holds ${lockDir} for too long`);
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

await main();
