// "5 minutes ago", "yesterday" or a plain date: how lists say when something happened.

const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;
const DAY_MS = 24 * HOUR_MS;
const MONTH_DAYS = 30;

/** In the runtime's default locale; older than 30 days gives the local date. */
export function relativeTime(timestamp: string, now: number = Date.now()): string {
  const time = new Date(timestamp).getTime();
  const elapsed = now - time;
  const format = new Intl.RelativeTimeFormat(undefined, { numeric: "auto" });
  const minutes = Math.floor(elapsed / MINUTE_MS);
  if (minutes < 1) return format.format(0, "minute");
  if (minutes < 60) return format.format(-minutes, "minute");
  const hours = Math.floor(elapsed / HOUR_MS);
  if (hours < 24) return format.format(-hours, "hour");
  const days = Math.floor(elapsed / DAY_MS);
  if (days < MONTH_DAYS) return format.format(-days, "day");
  return new Date(time).toLocaleDateString();
}
