// The user's screenshots and recordings: capture times, application names, hour groups.
import { textOf } from "@/lib/utils";

export interface MediaItem {
  url?: string;
  metadata?: {
    captureTimeISO?: string;
    captureTime?: unknown;
    uploadedDateTime?: string;
    windowTitle?: unknown;
    appName?: unknown;
    duration?: unknown;
  };
  employee?: { employeeName?: unknown };
}

// captureTimeISO carries the capturing device's local date and time (written with a "Z"),
// so its digits are read as local time; the other fields are true instants.
export function captureTime(item: MediaItem): Date | null {
  const meta = item.metadata ?? {};
  const iso = meta.captureTimeISO;
  if (typeof iso === "string") {
    const m = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2}))?/.exec(iso);
    if (m) {
      const [, y, mo, d, h, mi, s] = m;
      return new Date(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s ?? 0));
    }
  }
  if (typeof meta.captureTime === "number") return new Date(meta.captureTime * 1000);
  if (meta.uploadedDateTime) {
    const at = new Date(meta.uploadedDateTime);
    if (!Number.isNaN(at.getTime())) return at;
  }
  return null;
}

export function appAndScreen(source: unknown): { name: string; screen: number } {
  const text = textOf(source).trim();
  if (!text) return { name: "Unknown App", screen: 1 };
  const words = text.split(/\s+/);
  const last = words[words.length - 1]!;
  if (/^\d+$/.test(last)) return { name: words.slice(0, -1).join(" ") || "Unknown App", screen: Number(last) };
  return { name: text, screen: 1 };
}

const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
const two = (n: number) => String(n).padStart(2, "0");
const h12 = (h: number) => h % 12 || 12;
const ampm = (h: number) => (h < 12 ? "AM" : "PM");

export const localDay = (at: Date) => `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
export const longDay = (at: Date) => `${MONTHS[at.getMonth()]} ${at.getDate()}, ${at.getFullYear()}`;

export function groupTitle(at: Date): string {
  const h = at.getHours();
  return `${h12(h)}:00 ${ampm(h)} - ${h12(h)}:59 ${ampm(h)}, ${longDay(at)}`;
}

export interface ShownItem {
  title: string;
  screen: number;
  time: string;
  dateTime: string;
  url: string;
  person: string;
  day: string;
  at: Date;
}

export function shownItem(item: MediaItem, at: Date, kind: "screenshot" | "recording"): ShownItem {
  const meta = item.metadata ?? {};
  const appName = textOf(meta.appName);
  const app = appName && appName.toLowerCase() !== "unknown" ? appName : meta.windowTitle;
  const { name, screen } = appAndScreen(kind === "screenshot" ? app : meta.windowTitle);
  const time = `${h12(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())} ${ampm(at.getHours())}`;
  return {
    title: name,
    screen,
    time,
    dateTime: `${two(at.getMonth() + 1)}/${two(at.getDate())}/${at.getFullYear()}, ${time}`,
    url: item.url ?? "",
    person: textOf(item.employee?.employeeName) || (kind === "screenshot" ? "Unknown" : "Unknown User"),
    day: localDay(at),
    at,
  };
}

export interface Group {
  key: string;
  title: string;
  count: number;
  items: ShownItem[];
}

// Items with a capture time grouped by local hour, groups in order of their first item.
export function groupByHour(items: MediaItem[], kind: "screenshot" | "recording"): Group[] {
  const groups = new Map<string, Group>();
  for (const item of items) {
    const at = captureTime(item);
    if (!at) continue;
    const key = `${localDay(at)}T${two(at.getHours())}`;
    let group = groups.get(key);
    if (!group) {
      group = { key, title: groupTitle(at), count: 0, items: [] };
      groups.set(key, group);
    }
    group.items.push(shownItem(item, at, kind));
    group.count += 1;
  }
  return [...groups.values()];
}

// The recordings' groups: newest capture first before grouping.
export function recordingGroups(items: MediaItem[]): Group[] {
  const timed = items.filter((i) => captureTime(i) !== null);
  timed.sort((a, b) => captureTime(b)!.getTime() - captureTime(a)!.getTime());
  return groupByHour(timed, "recording");
}

// Sorted ("old" reverses the groups) and filtered by application and day; the count stays
// the group's count before filtering.
export function filterGroups(groups: Group[], sort: "new" | "old", app: string, day: string | null): Group[] {
  const ordered = sort === "old" ? [...groups].reverse() : groups;
  return ordered
    .map((g) => ({ ...g, items: g.items.filter((i) => (app === "all" || i.title === app) && (!day || i.day === day)) }))
    .filter((g) => g.items.length > 0);
}

export function appOptions(groups: Group[]): string[] {
  const names: string[] = [];
  for (const g of groups) for (const i of g.items) if (!names.includes(i.title)) names.push(i.title);
  return names;
}

// "2:05" from seconds.
export const videoClock = (seconds: number) => `${Math.floor(seconds / 60)}:${two(Math.floor(seconds % 60))}`;

// Where a preview frame is taken: 2 s in, or a tenth of a shorter video.
export const previewAt = (duration: number) => Math.min(2, duration * 0.1);
