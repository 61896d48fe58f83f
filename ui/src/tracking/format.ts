// Texts of the tracking page: clocks, targets, relative times, lengths.
import { textOf } from "@/lib/utils";

const two = (n: number) => String(n).padStart(2, "0");

export function splitSeconds(total: number): { hours: number; minutes: number; seconds: number } {
  const s = Math.max(0, Math.floor(total));
  return { hours: Math.floor(s / 3600), minutes: Math.floor((s % 3600) / 60), seconds: s % 60 };
}

// The split as the tracking atom holds it.
export function trackedSplit(total: number) {
  const { hours, minutes, seconds } = splitSeconds(total);
  return { trackedHours: hours, trackedMinutes: minutes, trackedSeconds: seconds };
}

export function formatClock(total: number): string {
  const { hours, minutes, seconds } = splitSeconds(total);
  return `${two(hours)}:${two(minutes)}:${two(seconds)}`;
}

export function formatTarget(target: number): string {
  const h = Math.floor(target / 3600);
  const m = Math.floor((target % 3600) / 60);
  if (h > 0 && m > 0) return `/ ${h}h ${m}m`;
  if (h > 0) return `/ ${h}h`;
  return `/ ${m}m`;
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const WEEK = 7 * DAY;

export function formatLastTracked(ms: number | null | undefined, now = Date.now()): string {
  if (!ms) return "NO RECENT";
  const elapsed = now - ms;
  if (elapsed < MINUTE) return "JUST NOW";
  if (elapsed < HOUR) return `${Math.floor(elapsed / MINUTE)}M AGO`;
  if (elapsed < DAY) return `${Math.floor(elapsed / HOUR)}H AGO`;
  if (elapsed < 2 * DAY) return "1D AGO";
  if (elapsed < WEEK) return `${Math.floor(elapsed / DAY)}D AGO`;
  if (elapsed < 2 * WEEK) return "1W AGO";
  if (elapsed < 4 * WEEK) return `${Math.floor(elapsed / WEEK)}W AGO`;
  const months = Math.floor(elapsed / (30 * DAY));
  return months < 2 ? "1M AGO" : `${months}M AGO`;
}

export function formatTaskTime(minutes: number): string {
  const total = Math.max(0, Math.floor(Number(minutes) || 0));
  const h = Math.floor(total / 60);
  const m = total % 60;
  if (h > 0 && m > 0) return `${h}h ${m}m`;
  if (h > 0) return `${h}h`;
  return `${m}m`;
}

export function formatBreakLength(seconds: number): string {
  const m = Math.round(seconds / 60);
  if (m < 60) return `${m} min`;
  const h = Math.floor(m / 60);
  const r = m % 60;
  return r === 0 ? `${h} hr` : `${h} hr ${r} min`;
}

// A name cut to `keep` characters plus "..." when longer than `limit`.
export function cut(value: unknown, limit: number, keep = limit): string {
  const text = textOf(value);
  return text.length > limit ? `${text.slice(0, keep)}...` : text;
}

// The local date as year-month-day.
export function localDate(at = new Date()): string {
  return `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
}
