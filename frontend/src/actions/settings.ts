// Loading and changing the settings. The saved default threshold also becomes the review threshold.
import i18n, { languageStoredAtStart, switchLanguage } from "@/i18n";
import { api } from "@/lib/api/client";
import type { SettingsChange, SettingsRecord } from "@/lib/api/types";
import { useDetectionStore } from "@/stores/detection";
import { parseThreshold, useSettingsStore, type SettingKey, type SettingValue } from "@/stores/settings";

function wireValue(value: SettingValue): string | string[] {
  if (typeof value === "boolean") return value ? "true" : "false";
  if (typeof value === "number") return String(value);
  return value;
}

let firstStartPending = !languageStoredAtStart;

const BACKEND_DEFAULT_LANGUAGE = "en";

/**
 * The interface language to write to the backend before its setting is applied, or null. On a first
 * start (the page kept no language and the backend's tour was never completed) a language detected
 * from the system wins once over the backend's default; after that the backend's setting wins. A
 * backend that holds anything but its default was set on purpose and keeps it.
 */
export function firstStartLanguage(record: SettingsRecord, firstStart: boolean, current: string): string | null {
  if (!firstStart || record.onboarding_completed === "true") return null;
  const detected = current.toLowerCase().startsWith("de") ? "de" : "en";
  return record.ui_language === BACKEND_DEFAULT_LANGUAGE && detected !== BACKEND_DEFAULT_LANGUAGE ? detected : null;
}

async function withFirstStartLanguage(record: SettingsRecord): Promise<SettingsRecord> {
  const language = firstStartLanguage(record, firstStartPending, i18n.language ?? "en");
  firstStartPending = false;
  if (language === null) return record;
  try {
    return await api.settings.update({ ui_language: language } as SettingsChange);
  } catch {
    // The detected language stays for this start; the backend is asked again on the next.
    firstStartPending = true;
    return { ...record, ui_language: language as SettingsRecord["ui_language"] };
  }
}

// Every request that answers with the whole record (a change or a load) takes a ticket in the order
// it is sent. The backend handles requests in that order, so an answer whose ticket is older than
// the newest answer already applied describes older state and is dropped. An applied answer holds
// every change sent before it, which then is no longer pending; a change sent after it is newer
// than the answer, so the answer's value for that key is not taken.
let ticketsIssued = 0;
let newestApplied = 0;
const pendingTickets = new Map<SettingKey, number>();

function takeTicket(): number {
  return ++ticketsIssued;
}

/**
 * The part of the answer to this ticket that may be shown, or null when a newer answer was shown
 * already. Changes the answer holds stop being pending.
 */
function newestPart(ticket: number, record: SettingsRecord): Partial<SettingsRecord> | null {
  if (ticket < newestApplied) return null;
  newestApplied = ticket;
  const part: Partial<SettingsRecord> = { ...record };
  const settled: SettingKey[] = [];
  for (const [key, pendingTicket] of pendingTickets) {
    if (pendingTicket > ticket) delete part[key];
    else settled.push(key);
  }
  for (const key of settled) pendingTickets.delete(key);
  return part;
}

function settlePending(part: Partial<SettingsRecord>): void {
  useSettingsStore.getState()._clearPending(Object.keys(part) as SettingKey[]);
}

/** A refused change is no longer pending, unless a later change of the same key is. */
function dropPending(key: SettingKey, ticket: number): void {
  if (pendingTickets.get(key) !== ticket) return;
  pendingTickets.delete(key);
  useSettingsStore.getState()._clearPending([key]);
}

export async function loadSettings(): Promise<void> {
  const ticket = takeTicket();
  let record: SettingsRecord;
  try {
    record = await withFirstStartLanguage(await api.settings.get());
  } catch {
    useSettingsStore.getState()._markLoaded();
    return;
  }
  const part = newestPart(ticket, record);
  if (!part) {
    useSettingsStore.getState()._markLoaded();
    return;
  }
  useSettingsStore.getState()._applyLoaded(part);
  settlePending(part);
  if ("default_threshold" in part) useDetectionStore.getState().setConfidenceThreshold(parseThreshold(part.default_threshold));
  if (typeof part.ui_language === "string" && i18n.language !== part.ui_language) {
    await switchLanguage(part.ui_language);
  }
}

/**
 * Saves one setting; gives false when the backend refuses. Until the answer comes the value is
 * pending: shown, and the base of the next change.
 */
export async function updateSetting(key: SettingKey, value: SettingValue): Promise<boolean> {
  const ticket = takeTicket();
  pendingTickets.set(key, ticket);
  useSettingsStore.getState()._setPending(key, value);
  let record: SettingsRecord;
  try {
    record = await api.settings.update({ [key]: wireValue(value) } as SettingsChange);
  } catch {
    dropPending(key, ticket);
    return false;
  }
  const part = newestPart(ticket, record);
  if (!part) return true;
  useSettingsStore.getState()._applyUpdated(part);
  settlePending(part);
  if (key === "default_threshold" && Number.isFinite(parseFloat(String(part.default_threshold)))) {
    useDetectionStore.getState().setConfidenceThreshold(parseFloat(String(part.default_threshold)));
  }
  if (key === "ui_language" && "ui_language" in part && typeof value === "string") await switchLanguage(value);
  return true;
}
