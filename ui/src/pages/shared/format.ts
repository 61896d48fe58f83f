// Texts shared by the report pages: durations, percentages, range labels.
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export function formatDuration(seconds: number, compact = true): string {
  const s = Math.max(0, Number(seconds) || 0);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = Math.floor(s % 60);
  if (!compact) return `${h}h ${m}m ${sec}s`;
  const parts: string[] = [];
  if (h > 0) parts.push(`${h}h`);
  if (m > 0) parts.push(`${m}m`);
  if (sec > 0 || parts.length === 0) parts.push(`${sec}s`);
  return parts.join(" ");
}

export function formatPercent(value: number, total: number, sign = false): string {
  if (!total) return sign ? "0.00%" : "0.00";
  const share = Math.min(100, (value / total) * 100);
  const text = share === 100 ? "100" : share.toFixed(2);
  return sign ? `${text}%` : text;
}

export function formatDurationHuman(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || Number.isNaN(Number(seconds))) return "0m";
  const s = Number(seconds);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (h > 0 && m > 0) return `${h}h ${m}m`;
  if (h > 0) return `${h}h`;
  return `${m}m`;
}

const two = (n: number) => String(n).padStart(2, "0");

// YYYY-MM-DD of a local date.
export function isoDate(at: Date): string {
  return `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
}

export function addDays(at: Date, days: number): Date {
  const next = new Date(at);
  next.setDate(next.getDate() + days);
  return next;
}

// "5 Jan 25’" (mark ’) or "5 Jan 25'" (straight apostrophe).
const shortDate = (at: Date, mark: string) => `${at.getDate()} ${MONTHS[at.getMonth()]} ${two(at.getFullYear() % 100)}${mark}`;

export type RangeTab = "day" | "week" | "month" | "custom";

export function rangeLabel(tab: "day" | "week" | "month", now = new Date()): string {
  const d = (at: Date) => shortDate(at, "’");
  if (tab === "day") return `Today (${d(now)})`;
  if (tab === "week") return `Week (${d(addDays(now, -6))} - ${d(now)})`;
  const monthAgo = new Date(now);
  monthAgo.setMonth(now.getMonth() - 1);
  return `Month (${d(monthAgo)} - ${d(now)})`;
}

const fromIso = (text: string) => {
  const [y, m, d] = text.split("-").map(Number) as [number, number, number];
  return new Date(y, m - 1, d);
};

// "Week (30 Dec 24' - 5 Jan 25')" from the request's dates.
export function periodSubtitle(tab: RangeTab, start: string, end: string): string {
  const name = tab.charAt(0).toUpperCase() + tab.slice(1);
  const d = (text: string) => shortDate(fromIso(text), "'");
  return tab === "day" ? `${name} (${d(end)})` : `${name} (${d(start)} - ${d(end)})`;
}

// "Jan 5, 2025".
export const longDate = (at: Date) => `${MONTHS[at.getMonth()]} ${at.getDate()}, ${at.getFullYear()}`;

// The range label of a tab, for the custom tab from its chosen dates.
export function tabRangeLabel(tab: RangeTab, custom: { start: Date; end: Date } | null, now = new Date()): string {
  if (tab !== "custom") return rangeLabel(tab, now);
  return custom ? `Custom (${longDate(custom.start)} - ${longDate(custom.end)})` : "Custom";
}

// The dates of a dashboard request.
export function requestPeriod(tab: RangeTab, custom: { start: Date; end: Date } | null, now = new Date()) {
  if (tab === "custom") return custom ? { startDate: isoDate(custom.start), endDate: isoDate(custom.end) } : null;
  const back = tab === "day" ? 0 : tab === "week" ? 6 : 31;
  return { startDate: isoDate(addDays(now, -back)), endDate: isoDate(now) };
}
