// What the report sections compute from the dashboard answer.
import type { ColorName } from "../shared/colors";
import { formatDurationHuman, type RangeTab } from "../shared/format";
import { wallClock } from "../shared/timezones";

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export const BANDS = ["12AM - 4AM", "4AM - 8AM", "8AM - 12PM", "12PM - 4PM", "4PM - 8PM", "8PM - 12AM"];
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export interface TrendPoint {
  label: string;
  totalSeconds: number;
  productive: number;
  unproductive: number;
}

type Raw = Record<string, unknown>;

// Chart points of the trend lists for a tab.
export function trendPoints(hours: Raw[], productivity: Raw[], tab: RangeTab, start: string, end: string, zone: string): TrendPoint[] {
  if (tab === "day") {
    const points = BANDS.map((label) => ({ label, totalSeconds: 0, productive: 0, unproductive: 0 }));
    const band = (p: Raw) => {
      const ms = Date.parse(String(p.timeISO ?? ""));
      return Number.isNaN(ms) || !p.timeISO ? null : points[Math.floor(wallClock(ms, zone).hour / 4)]!;
    };
    for (const p of hours) {
      const b = band(p);
      if (b) b.totalSeconds += num(p.totalSeconds);
    }
    for (const p of productivity) {
      const b = band(p);
      if (b) {
        b.productive += num(p.productive);
        b.unproductive += num(p.unproductive);
      }
    }
    return points;
  }
  if (tab === "week") {
    const length = Math.max(hours.length, productivity.length);
    return Array.from({ length }, (_, i) => ({
      label: String(hours[i]?.day ?? productivity[i]?.day ?? ""),
      totalSeconds: num(hours[i]?.totalSeconds),
      productive: num(productivity[i]?.productive),
      unproductive: num(productivity[i]?.unproductive),
    }));
  }
  const [sy, sm, sd] = start.split("-").map(Number) as [number, number, number];
  const [ey, em, ed] = end.split("-").map(Number) as [number, number, number];
  const points: TrendPoint[] = [];
  for (let at = new Date(sy, sm - 1, sd), i = 0; at <= new Date(ey, em - 1, ed); at.setDate(at.getDate() + 1), i += 1) {
    points.push({
      label: `${MONTHS[at.getMonth()]} ${at.getDate()}`,
      totalSeconds: num(hours[i]?.totalSeconds),
      productive: num(productivity[i]?.productive),
      unproductive: num(productivity[i]?.unproductive),
    });
  }
  return points;
}

// The colour of an activity card by its title.
export function colorOfTitle(title: string): ColorName {
  const t = title.toLowerCase();
  if (t.includes("unproductive") || t.includes("unusual")) return "UNPRODUCTIVE";
  if (t.includes("productive")) return "PRODUCTIVE";
  if (t.includes("manual")) return "MANUAL_TIME";
  if (t.includes("break")) return "BREAK_TIME";
  if (t.includes("activity")) return "ACTIVITY_TIME";
  if (t.includes("neutral")) return "NEUTRAL";
  if (t.includes("unrated")) return "UNRATED";
  return "PRODUCTIVE";
}

export interface SummaryRow {
  name: string;
  time: number;
}

const objectTime = (value: Raw) => num(value.totalTimeTracked ?? value.time);

export function summaryRows(member: unknown, userName: string): SummaryRow[] {
  if (Array.isArray(member)) return member.map((r: Raw) => ({ name: String(r?.name ?? ""), time: num(r?.time) }));
  if (member && typeof member === "object") return [{ name: userName || "User", time: objectTime(member as Raw) }];
  return [{ name: userName, time: 0 }];
}

export function neutralRows(neutral: unknown, unrated: unknown, userName: string): SummaryRow[] {
  const part = (v: unknown) => (v && typeof v === "object" && !Array.isArray(v) ? num((v as Raw).totalTimeTracked) : 0);
  return [{ name: userName || "User", time: part(neutral) + part(unrated) }];
}

// The time of a websites row: seconds below a minute, else hours and minutes; digit text
// is read as a number, other text shown as it is.
export function siteTime(time: unknown): string {
  if (time === null || time === undefined) return "0s";
  let seconds: number;
  if (typeof time === "string") {
    if (!/^\d+(\.\d+)?$/.test(time.trim())) return time;
    seconds = Number(time);
  } else seconds = Number(time);
  if (!Number.isFinite(seconds)) return String(time);
  return seconds < 60 ? `${Math.floor(seconds)}s` : formatDurationHuman(seconds);
}

export const SITE_LISTS = {
  top: "Top used Websites & Applications",
  productive: "Top used Productive Websites & Applications",
  unproductive: "Top used Unproductive Websites & Applications",
  neutral: "Top used Neutral Websites & Applications",
  unrated: "Top used Unrated Websites & Applications",
} as const;

// The class colour of a top-used entry, found by name in the other lists (later lists win).
export function siteClass(name: string, summary: Record<string, unknown>): ColorName {
  const key = name.trim().toLowerCase();
  const has = (title: string) =>
    Array.isArray(summary[title]) && (summary[title] as Raw[]).some((r) => String(r?.name ?? "").trim().toLowerCase() === key);
  let found: ColorName = "NEUTRAL";
  if (has(SITE_LISTS.unrated)) found = "UNRATED";
  if (has(SITE_LISTS.neutral)) found = "NEUTRAL";
  if (has(SITE_LISTS.productive)) found = "PRODUCTIVE";
  if (has(SITE_LISTS.unproductive)) found = "UNPRODUCTIVE";
  return found;
}

// A performance average in hours.
export function averageText(hours: unknown, zero = "0h"): string {
  const h = num(hours);
  return h === 0 ? zero : formatDurationHuman(h * 3600);
}

export interface Occurrence {
  date?: string;
  extraHours?: number;
}

export function occurrences(member: unknown): Occurrence[] {
  return Array.isArray(member) ? member : [];
}

export function extraText(hours: number): string {
  if (hours < 1) return `${Math.round(hours * 60)}m`;
  const h = Math.floor(hours);
  const m = Math.round((hours - h) * 60);
  return m ? `${h}h ${m}m` : `${h}h`;
}

// "05 Jan 25" in the zone.
export function occurrenceDate(date: string | undefined, zone: string): string {
  const ms = Date.parse(date ?? "");
  if (Number.isNaN(ms)) return String(date ?? "");
  const w = wallClock(ms, zone);
  return `${String(w.day).padStart(2, "0")} ${MONTHS[w.month - 1]} ${String(w.year % 100).padStart(2, "0")}`;
}

export const clampPercent = (value: number) => Math.min(100, Math.max(0, Math.round(value * 100) / 100));
