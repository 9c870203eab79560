// Loading and changing the settings. Loads and changes go out in the page's order with the rest of
// the detection setup; what a stored value sets off beyond the settings (the interface language,
// the review's threshold) runs when the value arrives, in whichever answer brings it.
import i18n, { desktopLanguage, languageStoredAtStart, switchLanguage } from "@/i18n";
import { api } from "@/lib/api/client";
import { UnexpectedAnswerError } from "@/lib/api/shapes";
import { readWithRetries } from "@/lib/retry";
import { endFirstStart, isFirstStart } from "@/lib/shell";
import type { SettingsChange, SettingsRecord } from "@/lib/api/types";
import { useDetectionStore } from "@/stores/detection";
import { useSettingsStore, type SettingKey, type SettingValue } from "@/stores/settings";
import { inSetupOrder } from "./setupOrder";

function wireValue(value: SettingValue): string | string[] {
  if (typeof value === "boolean") return value ? "true" : "false";
  if (typeof value === "number") return String(value);
  return value;
}

let firstStartPending = !languageStoredAtStart;

const BACKEND_DEFAULT_LANGUAGE = "en";

/**
 * The interface language to write to the backend before its setting is applied, or null. On a first
 * start (whose backend never completed its tour) a language detected from the system wins once over
 * the backend's default; after that the backend's setting wins. A backend that holds anything but
 * its default was set on purpose and keeps it.
 */
export function firstStartLanguage(record: SettingsRecord, firstStart: boolean, current: string): string | null {
  if (!firstStart || record.onboarding_completed === "true") return null;
  const detected = current.toLowerCase().startsWith("de") ? "de" : "en";
  return record.ui_language === BACKEND_DEFAULT_LANGUAGE && detected !== BACKEND_DEFAULT_LANGUAGE ? detected : null;
}

/**
 * The first start's language that the backend did not take. Until it does, every answer that
 * brings the interface language is a chance to send it again, and none turns the page back to the
 * backend's default (a tour completed or any setting changed meanwhile would); the person's own
 * choice of a language replaces it.
 */
let unsentFirstStartLanguage: string | null = null;

function settleFirstStart(): void {
  firstStartPending = false;
  unsentFirstStartLanguage = null;
  endFirstStart().catch((error: unknown) => console.warn("[settings] The first start could not be marked as ended:", error));
}

async function withFirstStartLanguage(record: SettingsRecord): Promise<SettingsRecord> {
  // In the shell the first start lasts until its language is settled, however many runs that
  // takes; in a browser the page's own storage is all there is to go by.
  const firstStart = (await isFirstStart()) ?? firstStartPending;
  if (!firstStart) return record;
  // The desktop's language, not one the page stored: on a first start only the desktop's may
  // outweigh the backend's setting.
  let language = unsentFirstStartLanguage ?? firstStartLanguage(record, firstStart, desktopLanguage());
  if (language === record.ui_language) language = null;
  let settled = record;
  if (language !== null) {
    try {
      settled = await inSetupOrder(() => api.settings.update({ ui_language: language } as SettingsChange));
    } catch {
      // The detected language stays for this page; the first start goes on, and the backend is
      // asked again with the next answer that brings the language, or at the next start.
      unsentFirstStartLanguage = language;
      return { ...record, ui_language: language as SettingsRecord["ui_language"] };
    }
  }
  settleFirstStart();
  return settled;
}

// Every request that answers with the whole record (a change or a load) takes a ticket in the order
// it is made, and goes out in that order. An answer whose ticket is older than the newest answer
// already applied describes older state and is dropped. An applied answer holds every change made
// before it, which then is no longer pending; a change made after it is newer than the answer, so
// the answer's value for that key is not taken.
let ticketsIssued = 0;
let newestApplied = 0;
const pendingTickets = new Map<SettingKey, number>();

function takeTicket(): number {
  return ++ticketsIssued;
}

interface NewestPart {
  /** What of the answer may be shown. */
  part: Partial<SettingsRecord>;
  /** The pending changes this answer holds, which it settles. */
  settled: SettingKey[];
}

/** The part of the answer to this ticket that may be shown, or null when a newer answer was shown already. */
function newestPart(ticket: number, record: Partial<SettingsRecord>): NewestPart | null {
  if (ticket < newestApplied) return null;
  newestApplied = ticket;
  const part: Partial<SettingsRecord> = { ...record };
  const settled: SettingKey[] = [];
  for (const [key, pendingTicket] of pendingTickets) {
    if (pendingTicket > ticket) delete part[key];
    else settled.push(key);
  }
  for (const key of settled) pendingTickets.delete(key);
  return { part, settled };
}

/** A refused change is no longer pending, unless a later change of the same key is. */
function dropPending(key: SettingKey, ticket: number): void {
  if (pendingTickets.get(key) !== ticket) return;
  pendingTickets.delete(key);
  useSettingsStore.getState()._clearPending([key]);
}

function markPending(key: SettingKey, value: SettingValue, ticket: number): void {
  pendingTickets.set(key, ticket);
  useSettingsStore.getState()._setPending(key, value);
}

/**
 * Takes the answer to this ticket into the store. A load moves the review's threshold to the stored
 * one; a change moves it when the answer settles a chosen threshold or brings a new one, and
 * leaves alone a threshold the person set in the review for this document.
 */
async function takeAnswer(ticket: number, record: Partial<SettingsRecord>, kind: "loaded" | "updated"): Promise<boolean> {
  const newest = newestPart(ticket, record);
  if (!newest) return false;
  const { part, settled } = newest;
  const store = useSettingsStore.getState();
  const thresholdBefore = store.defaultThreshold;
  if (kind === "loaded") store._applyLoaded(part);
  else store._applyUpdated(part);
  store._clearPending(Object.keys(part) as SettingKey[]);
  if ("default_threshold" in part) {
    const threshold = useSettingsStore.getState().defaultThreshold;
    if (kind === "loaded" || settled.includes("default_threshold") || threshold !== thresholdBefore) {
      useDetectionStore.getState().setConfidenceThreshold(threshold);
    }
  }
  if (typeof part.ui_language === "string" && i18n.language !== part.ui_language) await switchLanguage(part.ui_language);
  return true;
}

/** One read of the settings, with the ticket it took when it went out. */
async function readSettingsOnce(): Promise<{ ticket: number; record: SettingsRecord }> {
  const ticket = takeTicket();
  return { ticket, record: await withFirstStartLanguage(await inSetupOrder(() => api.settings.get())) };
}

/** Whether the settings were ever read in this page; after that a failed read leaves real values shown. */
let settingsRead = false;

/**
 * Reads the settings, trying again after a short pause when the read fails. Gives whether they
 * were read; without an answer they count as loaded all the same, and when they were never read
 * the store says so, for the screen to say that what it shows are the defaults.
 */
export async function loadSettings(): Promise<boolean> {
  let read: { ticket: number; record: SettingsRecord };
  try {
    read = await readWithRetries(readSettingsOnce);
  } catch {
    useSettingsStore.getState()._markLoaded(!settingsRead);
    return false;
  }
  await takeAnswer(read.ticket, read.record, "loaded");
  settingsRead = true;
  useSettingsStore.getState()._markLoaded(false);
  return true;
}

/**
 * Saves one setting; gives false when the backend refuses. Until the answer comes the value is
 * pending: shown, and the base of the next change.
 */
export async function updateSetting(key: SettingKey, value: SettingValue): Promise<boolean> {
  const ticket = takeTicket();
  markPending(key, value, ticket);
  // A language the person chooses settles the first start's.
  if (key === "ui_language") unsentFirstStartLanguage = null;
  let record: Partial<SettingsRecord>;
  try {
    record = await inSetupOrder(() => api.settings.update({ [key]: wireValue(value) } as SettingsChange));
  } catch (error) {
    if (!(error instanceof UnexpectedAnswerError)) {
      dropPending(key, ticket);
      return false;
    }
    // The backend took the change and answered with a record the page cannot read: the settings
    // read back say what it holds now, else it holds what it was sent.
    console.error(`unexpected answer to ${error.path}`);
    record = (await readBack()) ?? { [key]: wireValue(value) };
  }
  if (key === "ui_language") settleFirstStart();
  else if (unsentFirstStartLanguage !== null && record.ui_language !== undefined) {
    record = await withFirstStartLanguage(record as SettingsRecord);
  }
  // An answer older than one shown came after a newer one: this change reached the backend only
  // after a later change left, once the wait for it was over, and may be the one stored. What the
  // backend holds now is read again instead of guessed.
  if (!(await takeAnswer(ticket, record, "updated"))) void loadSettings();
  return true;
}

async function readBack(): Promise<SettingsRecord | null> {
  try {
    return await inSetupOrder(() => api.settings.get());
  } catch {
    return null;
  }
}

/**
 * Applies a whole setup of settings at once through `request` (a preset or a saved profile, which
 * the backend stores as these settings) and reads the settings back. The setup's values are
 * pending from the start, so the screen shows them and a change made meanwhile builds on them.
 * When the settings cannot be read back even after a few tries, the values the backend stored are
 * the ones it was sent, and the store takes them as its answer: the screen never keeps the old
 * setup under a setup that was applied, for the next change to write back.
 */
export async function applySettingsSetup<T>(setup: Partial<Record<SettingKey, SettingValue>>, request: () => Promise<T>): Promise<T> {
  const ticket = takeTicket();
  const entries = Object.entries(setup) as [SettingKey, SettingValue][];
  for (const [key, value] of entries) markPending(key, value, ticket);
  // The setup's types are shown, also where every type was unticked before and they are the same.
  if ("default_pii_types" in setup) useSettingsStore.getState()._setTypesClearedFrom(null);
  let result: T;
  try {
    result = await inSetupOrder(request);
  } catch (error) {
    for (const [key] of entries) dropPending(key, ticket);
    throw error;
  }
  if (!(await loadSettings())) {
    await takeAnswer(ticket, Object.fromEntries(entries.map(([key, value]) => [key, wireValue(value)])), "updated");
  }
  return result;
}
