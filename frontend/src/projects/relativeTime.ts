// How long ago a document was added or an operation logged, in the interface language: a German
// interface says "vor 5 Minuten" and writes dates as 14.12.2026 whatever the system's locale.
const MINUTE = 60_000;
const HOUR = 3_600_000;
const DAY = 86_400_000;

export function relativeTime(timestamp: string, language: string, now: number = Date.now()): string {
  const then = new Date(timestamp);
  const elapsed = now - then.getTime();
  const minutes = Math.floor(elapsed / MINUTE);
  const hours = Math.floor(elapsed / HOUR);
  const days = Math.floor(elapsed / DAY);
  const format = new Intl.RelativeTimeFormat(language, { numeric: "auto" });
  if (minutes < 1) return format.format(0, "minute");
  if (minutes < 60) return format.format(-minutes, "minute");
  if (hours < 24) return format.format(-hours, "hour");
  if (days < 30) return format.format(-days, "day");
  return then.toLocaleDateString(language);
}
