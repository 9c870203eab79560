// How long ago a document was added, in the system's locale (not the interface language).
const MINUTE = 60_000;
const HOUR = 3_600_000;
const DAY = 86_400_000;

export function relativeTime(timestamp: string, now: number = Date.now()): string {
  const then = new Date(timestamp);
  const elapsed = now - then.getTime();
  const minutes = Math.floor(elapsed / MINUTE);
  const hours = Math.floor(elapsed / HOUR);
  const days = Math.floor(elapsed / DAY);
  const format = new Intl.RelativeTimeFormat(undefined, { numeric: "auto" });
  if (minutes < 1) return format.format(0, "minute");
  if (minutes < 60) return format.format(-minutes, "minute");
  if (hours < 24) return format.format(-hours, "hour");
  if (days < 30) return format.format(-days, "day");
  return then.toLocaleDateString();
}
