// What the front end refuses before anything is sent: files the backend would not read.
import i18n from "@/i18n";
import type { FileFacts } from "@/lib/shell";

export const ACCEPTED_EXTENSIONS = ".txt,.csv,.rtf,.odt,.xlsx,.pdf,.docx,.eml,.msg";

export const ACCEPTED_MIME_TYPES: readonly string[] = [
  "text/plain",
  "text/csv",
  "application/rtf",
  "text/rtf",
  "application/vnd.oasis.opendocument.text",
  "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  "application/pdf",
  "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  "message/rfc822",
  "application/vnd.ms-outlook",
];

export const MAX_FILE_BYTES = 50 * 1024 * 1024;

const NAME_GUESSES: [string, string][] = [
  [".pdf", "application/pdf"],
  [".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"],
  [".eml", "message/rfc822"],
  [".msg", "application/vnd.ms-outlook"],
  [".csv", "text/csv"],
  [".rtf", "application/rtf"],
  [".odt", "application/vnd.oasis.opendocument.text"],
  [".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"],
];

/** A type from the end of the name, for files that arrive without one; anything else is text. */
export function guessMimeFromName(name: string): string {
  return NAME_GUESSES.find(([ending]) => name.endsWith(ending))?.[1] ?? "text/plain";
}

/** The toast text that refuses the file, or null when it may be sent. */
export function fileRefusal({ name, type, size }: FileFacts): string | null {
  const checkedType = type === "" || type === "application/octet-stream" ? guessMimeFromName(name) : type;
  if (size > MAX_FILE_BYTES) return i18n.t("upload.fileTooLarge");
  if (ACCEPTED_MIME_TYPES.includes(checkedType)) return null;
  if (name.endsWith(".doc")) return i18n.t("upload.docFormat");
  if (name.endsWith(".xls")) return i18n.t("upload.xlsFormat");
  return i18n.t("upload.unsupportedType", { name });
}
