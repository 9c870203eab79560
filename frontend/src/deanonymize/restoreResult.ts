// What the De-Anonymize tab shows after a restore, from a text or a file answer alike.
import type { DeanonymizeFileResult, DeanonymizeResult, DocumentWarning, RestoredFile } from "@/lib/api/types";

export interface RestoreResult {
  inputText: string;
  restoredText: string;
  replacementsMade: number;
  unmatchedPlaceholders: string[];
  exactRestore: boolean;
  download: RestoredFile | null;
  warnings: DocumentWarning[];
}

function common(answer: DeanonymizeResult) {
  return {
    restoredText: answer.restored_text,
    replacementsMade: answer.replacements_made,
    unmatchedPlaceholders: answer.unmatched_placeholders ?? [],
    exactRestore: answer.exact_restore === true,
  };
}

export function textRestoreResult(sentText: string, answer: DeanonymizeResult): RestoreResult {
  return { inputText: sentText, ...common(answer), download: null, warnings: [] };
}

export function fileRestoreResult(answer: DeanonymizeFileResult): RestoreResult {
  return { inputText: answer.input_text, ...common(answer), download: answer.download ?? null, warnings: answer.warnings ?? [] };
}
