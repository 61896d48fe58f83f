// The recorded day as the Edit Time page shows it: log rows, timeline blocks, manual-time
// rules and the request a gap turns into.
import { toHhMm, toMinutes } from "../shared/controls";
import { wallClock, wallClockToUnix } from "../shared/timezones";

export interface LogRow {
  date: string;
  start?: string;
  end?: string;
  startISO?: string;
  endISO?: string;
  session?: number;
  project?: string;
  task?: string;
  timeType?: string;
  editable?: boolean;
}

export function displayType(row: LogRow): string {
  const type = row.timeType ?? "";
  const project = row.project ?? "";
  if (type === "manual") return "Manual Time";
  if (type === "paidLeave") return "Paid Leave Time";
  if (type === "break" || project === "Break Time" || project === "Break time") return "Break Time";
  if (type === "idle" || project === "Idle Time") return "Idle Time";
  if (type === "untracked" || project === "Untracked Time") return "Untracked Time";
  if (project === "Mobile Work" || project === "Mobile Time") return "Mobile Time";
  return "Computer Time";
}

export const BLOCK_COLORS: Record<string, string> = {
  "Computer Time": "#22c55e",
  "Manual Time": "hsl(233, 94%, 63%)",
  "Break Time": "#64748b",
  "Mobile Time": "#1e3a8a",
  "Idle Time": "#eab308",
  "Paid Leave Time": "#ef4444",
  "Untracked Time": "transparent",
};
export const OTHER_COLOR = "#9ca3af";

const PRIORITY = ["Untracked Time", "Break Time", "Idle Time", "Mobile Time", "Manual Time", "Computer Time", "Paid Leave Time"];
const rank = (type: string) => PRIORITY.indexOf(type); // -1 ranks lowest

export interface Block {
  type: string;
  date?: string;
  from?: string;
  to?: string;
  fromISO?: string;
  toISO?: string;
}

export interface Segment {
  source: number;
  block: Block;
  start: number;
  end: number;
}

// Minute of the day of a block's edge: the instant in the zone, else the HH:MM text.
function minuteOf(iso: string | undefined, text: string | undefined, zone: string): number | null {
  if (iso) {
    const ms = Date.parse(iso);
    if (!Number.isNaN(ms)) {
      const w = wallClock(ms, zone);
      return w.hour * 60 + w.minute;
    }
  }
  if (text && /^\d{1,2}:\d{2}/.test(text)) return toMinutes(text.slice(0, 5));
  return null;
}

// Overlapping blocks flattened into segments, each stretch owned by the covering block of
// the highest priority (the first among equals).
export function flatten(blocks: Block[], zone: string): Segment[] {
  const placed = blocks
    .map((block, source) => ({ block, source, start: minuteOf(block.fromISO, block.from, zone), end: minuteOf(block.toISO, block.to, zone) }))
    .filter((b): b is { block: Block; source: number; start: number; end: number } => b.start !== null && b.end !== null && b.end > b.start);
  const bounds = [...new Set(placed.flatMap((b) => [b.start, b.end]))].sort((a, b) => a - b);
  const segments: Segment[] = [];
  for (let i = 0; i + 1 < bounds.length; i += 1) {
    const from = bounds[i]!;
    const to = bounds[i + 1]!;
    let owner: (typeof placed)[number] | undefined;
    for (const b of placed) {
      if (b.start <= from && b.end >= to && (!owner || rank(b.block.type) > rank(owner.block.type))) owner = b;
    }
    if (!owner) continue;
    const last = segments[segments.length - 1];
    if (last && last.source === owner.source && last.end === from) last.end = to;
    else segments.push({ source: owner.source, block: owner.block, start: from, end: to });
  }
  return segments;
}

export type ManualSetting = "BELOW_15_MIN" | "BETWEEN_15_30_MIN" | "ABOVE_30_MIN";

export const RULES: Record<ManualSetting, { min: number; max: number | null; daily: number | null; rowMin: number }> = {
  BELOW_15_MIN: { min: 0, max: 15, daily: 15, rowMin: 0 },
  BETWEEN_15_30_MIN: { min: 15, max: 30, daily: 30, rowMin: 15 },
  ABOVE_30_MIN: { min: 30, max: null, daily: null, rowMin: 30 },
};

export const manualSetting = (value: unknown): ManualSetting =>
  value === "BETWEEN_15_30_MIN" || value === "ABOVE_30_MIN" ? value : "BELOW_15_MIN";

export interface ManualRequest {
  requestType?: string;
  approvalStatus?: string;
  requestedForDate?: unknown;
  requestedForHours?: number;
  startTime?: number;
  endTime?: number;
}

export function pendingManual(active: ManualRequest[]): ManualRequest[] {
  return active.filter((r) => r.requestType?.toLowerCase() === "manual" && r.approvalStatus?.toLowerCase() === "pending");
}

// Minutes of manual time by UTC date: every active manual request, and past ones approved.
export function manualMinutesByDate(active: ManualRequest[], past: ManualRequest[]): Record<string, number> {
  const out: Record<string, number> = {};
  const add = (r: ManualRequest) => {
    if (typeof r.requestedForDate !== "number") return;
    const date = new Date(r.requestedForDate * 1000).toISOString().slice(0, 10);
    out[date] = (out[date] ?? 0) + (Number(r.requestedForHours) || 0) * 60;
  };
  active.filter((r) => r.requestType?.toLowerCase() === "manual").forEach(add);
  past.filter((r) => r.requestType?.toLowerCase() === "manual" && r.approvalStatus?.toLowerCase() === "approved").forEach(add);
  return out;
}

export function overlapsPending(row: LogRow, pending: ManualRequest[]): boolean {
  const start = Date.parse(row.startISO ?? "");
  const end = Date.parse(row.endISO ?? "");
  if (Number.isNaN(start) || Number.isNaN(end)) return false;
  return pending.some((r) => (r.startTime ?? 0) * 1000 < end && (r.endTime ?? 0) * 1000 > start);
}

// Why a row may not be requested, or null when it may.
export function refusal(row: LogRow, setting: ManualSetting, loaded: boolean, manualMinutes: Record<string, number>): string | null {
  if (!loaded) return "Loading settings…";
  const rule = RULES[setting];
  if ((row.session ?? 0) / 60 < rule.rowMin) return `Block must be at least ${rule.rowMin} minutes to request`;
  if (rule.daily !== null && (manualMinutes[row.date] ?? 0) >= rule.daily) return `Daily manual time limit of ${rule.daily} min already reached`;
  return null;
}

// Wall-clock HH:MM of a row edge in the zone (with whether it has seconds), else its text.
function edge(iso: string | undefined, text: string | undefined, zone: string): { hhmm: string; seconds: boolean } {
  const ms = Date.parse(iso ?? "");
  if (!Number.isNaN(ms)) {
    const w = wallClock(ms, zone);
    return { hhmm: toHhMm(w.hour * 60 + w.minute), seconds: w.second > 0 };
  }
  return { hhmm: (text ?? "00:00").slice(0, 5), seconds: false };
}

const addMinutes = (hhmm: string, minutes: number) => toHhMm((((toMinutes(hhmm) + minutes) % 1440) + 1440) % 1440);

// The form's first values for a gap row.
export function formDefaults(row: LogRow, rows: LogRow[], setting: ManualSetting, zone: string) {
  const start = edge(row.startISO, row.start, zone).hhmm;
  const end = edge(row.endISO, row.end, zone).hhmm;
  const length = toMinutes(end) - toMinutes(start);
  let earliest = start;
  const blockStart = Date.parse(row.startISO ?? "");
  if (!Number.isNaN(blockStart)) {
    const before = rows
      .map((r) => Date.parse(r.endISO ?? ""))
      .filter((ms) => !Number.isNaN(ms) && ms <= blockStart)
      .sort((a, b) => b - a)[0];
    if (before !== undefined) {
      const w = wallClock(before, zone);
      const candidate = toHhMm(w.hour * 60 + w.minute + (w.second > 0 ? 1 : 0));
      if (toMinutes(candidate) > toMinutes(start)) earliest = candidate;
    }
  }
  let defaultEnd: string;
  if (setting === "BELOW_15_MIN") defaultEnd = addMinutes(earliest, Math.min(length, 15));
  else if (setting === "BETWEEN_15_30_MIN") defaultEnd = addMinutes(earliest, Math.min(30, Math.max(15, length)));
  else defaultEnd = toMinutes(end) > toMinutes(earliest) ? end : addMinutes(earliest, 5);
  return { blockStart: start, blockEnd: end, length, earliest, start: earliest, end: defaultEnd };
}

// The live message under the time fields, or null.
export function durationMessage(minutes: number, setting: ManualSetting): string | null {
  if (minutes <= 0) return "End time must be later than start time.";
  if (setting === "BETWEEN_15_30_MIN" && (minutes < 15 || minutes > 30)) return "Duration must be between 15 and 30 minutes.";
  if (setting === "ABOVE_30_MIN" && minutes < 30) return "Duration must be at least 30 minutes.";
  if (setting === "BELOW_15_MIN" && minutes > 15) return "Duration exceeds the allowed limit of 15 min.";
  return null;
}

export interface AdjustmentInput {
  row: LogRow;
  start: string;
  end: string;
  project: string;
  task: string;
  remark: string;
  setting: ManualSetting;
  zone: string;
  pending: ManualRequest[];
  rows: LogRow[];
  manualMinutes: Record<string, number>;
}

// The first failing check of a time-adjustment request, or the body to send.
export function adjustmentRequest(input: AdjustmentInput, ids: { projectId?: unknown; taskId?: unknown }): { error: string } | { body: Record<string, unknown> } {
  const f = toMinutes(input.end) - toMinutes(input.start);
  if (f <= 0) return { error: "Start time must be earlier than end time." };
  const rule = input.setting;
  if (rule === "BETWEEN_15_30_MIN" && (f < 15 || f > 30)) return { error: "Time adjustment must be between 15 and 30 minutes." };
  if (rule === "ABOVE_30_MIN" && f < 30) return { error: "Time adjustment must be at least 30 minutes." };
  if (rule === "BELOW_15_MIN" && f > 15) return { error: "Time adjustment exceeds the allowed manual time limit of 15 minutes." };
  if (!input.project) return { error: "Please select a project." };
  if (!input.task) return { error: "Please select a task." };
  const startTime = wallClockToUnix(input.row.date, input.start, input.zone);
  const endTime = wallClockToUnix(input.row.date, input.end, input.zone);
  if (input.pending.some((r) => startTime < (r.endTime ?? 0) && endTime > (r.startTime ?? 0))) {
    return { error: "You already have a pending request that overlaps this time. Please wait for it to be reviewed before submitting another." };
  }
  const manualOverlap = input.rows.some(
    (r) => r.timeType === "manual" && startTime * 1000 < Date.parse(r.endISO ?? "") && endTime * 1000 > Date.parse(r.startISO ?? ""),
  );
  if (manualOverlap) return { error: "Manual time has already been added for this period. Please select a different time range." };
  const limit = RULES[rule].daily;
  if (limit !== null) {
    const used = input.manualMinutes[input.row.date] ?? 0;
    if (used + f > limit) {
      const left = Math.floor(Math.max(0, limit - used));
      return {
        error:
          left > 0
            ? `You can only add ${left} more minute(s) of manual time today (daily limit: ${limit} min).`
            : `You have reached the daily manual time limit of ${limit} minutes.`,
      };
    }
  }
  const [y, m, d] = input.row.date.split("-").map(Number) as [number, number, number];
  const body: Record<string, unknown> = {
    requestType: "manual",
    requestedForDate: Date.UTC(y, m - 1, d) / 1000,
    requestedForHours: f / 60,
    startTime,
    endTime,
  };
  if (input.remark) body.remark = input.remark;
  if (ids.projectId !== undefined) body.projectId = ids.projectId;
  if (ids.taskId !== undefined) body.taskId = ids.taskId;
  body.projectName = input.project;
  body.taskName = input.task;
  return { body };
}

// Table rows of a selected block: same date and type, overlapping instants.
export function rowsOfBlock(rows: LogRow[], block: { date?: string; type: string; fromISO?: string; toISO?: string }): LogRow[] {
  const from = Date.parse(block.fromISO ?? "");
  const to = Date.parse(block.toISO ?? "");
  if (Number.isNaN(from) || Number.isNaN(to)) return [];
  return rows.filter((r) => {
    const s = Date.parse(r.startISO ?? "");
    const e = Date.parse(r.endISO ?? "");
    return (
      (!block.date || r.date === block.date) &&
      displayType(r).toLowerCase() === block.type.toLowerCase() &&
      !Number.isNaN(s) &&
      !Number.isNaN(e) &&
      s < to &&
      e > from
    );
  });
}
