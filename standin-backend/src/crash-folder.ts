import { mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { homedir } from 'node:os';
import { join } from 'node:path';
import type { Logger } from './backend.ts';

/**
 * The crash-reports folder shared with the shell: the shell writes its own reports there, one
 * ".json" file each, and only while the ".enabled" marker exists.
 */
export function crashReportsFolder(): string {
  const dataDir = process.env.QUELDA_DATA_DIR;
  return dataDir ? join(dataDir, 'crash-reports') : join(homedir(), '.quelda', 'crash-reports');
}

/** Makes the shell's writer follow the setting; the setting is what the user sees. */
export function syncCrashMarker(logger: Logger, enabled: boolean): void {
  const folder = crashReportsFolder();
  const marker = join(folder, '.enabled');
  try {
    if (enabled) {
      // Crash reports may quote document text: the folder is the user's alone.
      mkdirSync(folder, { recursive: true, mode: 0o700 });
      writeFileSync(marker, '');
    } else {
      rmSync(marker, { force: true });
    }
  } catch (error) {
    logger.error(`could not update the crash-report marker: ${messageOf(error)}`);
  }
}

/** The shell's reports waiting in the folder. */
export function hostReportFiles(): string[] {
  try {
    return readdirSync(crashReportsFolder(), { withFileTypes: true })
      .filter((entry) => entry.isFile() && entry.name.endsWith('.json'))
      .map((entry) => join(crashReportsFolder(), entry.name));
  } catch {
    return [];
  }
}

export function removeHostReports(logger: Logger): void {
  for (const file of hostReportFiles()) {
    try {
      rmSync(file, { force: true });
    } catch (error) {
      logger.error(`could not remove a crash report: ${messageOf(error)}`);
    }
  }
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
