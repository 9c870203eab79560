// The dialog's view of the log: pages for the current filter and the chain verification.
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "@/lib/api/client";
import { readWithRetries } from "@/lib/retry";
import type { LogChainStatus } from "@/lib/api/types";
import {
  EMPTY_LOADED_LOG,
  PROCESSING_LOG_PAGE_SIZE,
  logFilterQuery,
  mergeLogPage,
  takeNewestEntries,
  type LoadedLog,
  type LogFilterFields,
} from "./processingLog";

// As many as the backend gives in one page; a dialog open through more writes than this shows the
// rest after it is opened again.
const MAX_NEWEST_ENTRIES = 500;

/** The verification's answer, "unverified" when it could not run, null while it is asked. */
export type Verification = LogChainStatus | "unverified" | null;

/**
 * The last page request that failed, until one succeeds: "first" leaves nothing to show (the rows
 * of an earlier filter would claim to match this one), "more" keeps the rows shown above it.
 */
export type LogReadFailure = "first" | "more" | null;

export function useProcessingLog(open: boolean, filter: LogFilterFields) {
  const [loaded, setLoaded] = useState<LoadedLog>(EMPTY_LOADED_LOG);
  const [loading, setLoading] = useState(false);
  const [verification, setVerification] = useState<Verification>(null);
  const [failure, setFailure] = useState<LogReadFailure>(null);
  // Each page request takes a number; an answer for an older filter or a closed dialog is dropped.
  const generation = useRef(0);
  const loadedRef = useRef(loaded);
  loadedRef.current = loaded;

  const loadPage = useCallback(
    async (offset: number) => {
      const asked = ++generation.current;
      const current = () => asked === generation.current;
      setLoading(true);
      if (offset === 0) {
        // A first page starts from nothing: the rows of the filter before, or of an earlier
        // opening, would stand under this filter as if they matched it until its answer came.
        loadedRef.current = EMPTY_LOADED_LOG;
        setLoaded(EMPTY_LOADED_LOG);
        setFailure(null);
      }
      const query = logFilterQuery(filter);
      const readPage = async (): Promise<LoadedLog> => {
        const page = await api.processingLog.list(query, PROCESSING_LOG_PAGE_SIZE, offset);
        let next = mergeLogPage(loadedRef.current, page, offset);
        // Entries written while the dialog is open are counted in the total; they are fetched
        // from the top of the list along with the next page, so the rows match the count.
        const written = offset > 0 ? page.total - loadedRef.current.total : 0;
        if (written > 0 && current()) {
          const newest = await api.processingLog.list(query, Math.min(written, MAX_NEWEST_ENTRIES), 0);
          next = takeNewestEntries(next, newest.entries);
        }
        return next;
      };
      try {
        const next = await readWithRetries(readPage, { wanted: current });
        if (!current()) return;
        setLoaded(next);
        setFailure(null);
      } catch (error) {
        if (!current()) return;
        // The dialog says the read failed and offers it again; the cause is for the console.
        console.error("[processingLog.loadFailed]", error);
        setFailure(offset === 0 ? "first" : "more");
      } finally {
        if (current()) setLoading(false);
      }
    },
    [filter],
  );

  // Opening and every filter change while open start again at the first page.
  useEffect(() => {
    if (!open) {
      generation.current++;
      setLoading(false);
      setFailure(null);
      return;
    }
    void loadPage(0);
  }, [open, loadPage]);

  // The verification is asked once per opening, not on filter changes.
  useEffect(() => {
    if (!open) return;
    let current = true;
    setVerification(null);
    api.processingLog
      .verify()
      .then((status) => current && setVerification(status))
      .catch(() => current && setVerification("unverified"));
    return () => {
      current = false;
    };
  }, [open]);

  const loadMore = useCallback(() => void loadPage(loadedRef.current.nextOffset), [loadPage]);
  const failureRef = useRef(failure);
  failureRef.current = failure;
  /** Asks the page that failed once more: the first page, or the one after the rows shown. */
  const retry = useCallback(() => void loadPage(failureRef.current === "more" ? loadedRef.current.nextOffset : 0), [loadPage]);
  return { loaded, loading, verification, failure, loadMore, retry };
}
