// Requests to the organisation as the pages show them.
import { isAxiosError } from "axios";

import { errorText } from "@/bridge/transport";

export interface RequestRecord {
  requestType?: string;
  requestedOn?: unknown;
  requestedForDate?: unknown;
  requestedForHours?: number;
  startTime?: number;
  endTime?: number;
  remark?: string;
  approvalStatus?: string;
}

export interface RequestRow {
  requestedOn: number;
  date: string;
  time: string;
  type: string;
  isManual: boolean;
  range: string;
  duration: string;
  requestedFor: string;
  halfDayHours: string;
  remark: string;
  status: string;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const two = (n: number) => String(n).padStart(2, "0");

export function clockText(at: Date): string {
  const h = at.getHours() % 12 || 12;
  return `${h}:${two(at.getMinutes())} ${at.getHours() < 12 ? "AM" : "PM"}`;
}

const TYPE_NAMES: Record<string, string> = {
  manual: "Manual Time",
  leave: "Leave",
  half_day: "Half Day",
  sick_leave: "Sick Leave",
};

export function typeName(type: unknown): string {
  const text = typeof type === "string" ? type : "";
  if (!text) return "-";
  return TYPE_NAMES[text.toLowerCase()] ?? text.replace(/_/g, " ").replace(/\b\w/g, (c) => c.toUpperCase());
}

const capitalise = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

// A row from a record; throws on a record whose dates are no numbers.
export function toRow(record: RequestRecord): RequestRow {
  if (typeof record.requestedOn !== "number") throw new Error(`Expected a number, got ${String(record.requestedOn)}`);
  if (typeof record.requestedForDate !== "number") throw new Error(`Expected a number, got ${String(record.requestedForDate)}`);
  const on = new Date(record.requestedOn * 1000);
  const forDate = new Date(record.requestedForDate * 1000);
  const type = typeName(record.requestType);
  const isManual = (record.requestType ?? "").toLowerCase() === "manual";
  const minutes = Math.round((Number(record.requestedForHours) || 0) * 60);
  const halfDay = (record.requestType ?? "").toLowerCase() === "half_day";
  return {
    requestedOn: record.requestedOn,
    date: `${MONTHS[on.getMonth()]} ${on.getDate()}, ${on.getFullYear()}`,
    time: clockText(on),
    type,
    isManual,
    range:
      isManual && record.startTime && record.endTime
        ? `${clockText(new Date(record.startTime * 1000))} – ${clockText(new Date(record.endTime * 1000))}`
        : "-",
    duration: isManual ? `${Math.floor(minutes / 60)}h ${minutes % 60}m` : "",
    requestedFor: `${two(forDate.getDate())}/${two(forDate.getMonth() + 1)}/${forDate.getFullYear()}`,
    halfDayHours: halfDay && record.requestedForHours ? `${record.requestedForHours}h` : "",
    remark: record.remark || "-",
    status: capitalise(String(record.approvalStatus ?? "")),
  };
}

export function filterRows(rows: RequestRow[], type: string, status: string, ascending: boolean): RequestRow[] {
  return rows
    .filter((r) => (type === "all" || r.type === type) && (status === "all" || r.status === status))
    .sort((a, b) => (ascending ? a.requestedOn - b.requestedOn : b.requestedOn - a.requestedOn));
}

export type LeaveType = "leave" | "half_day" | "sick_leave";

export interface LeaveForm {
  type: LeaveType;
  date: string; // YYYY-MM-DD
  startTime: string; // HH:MM
  offSeconds: number;
  remark: string;
}

// The first failing check of a leave request, or null.
export function leaveError(form: LeaveForm, signedIn: boolean, now = new Date()): string | null {
  if (form.remark.length > 250) return "Remarks cannot exceed 250 characters.";
  if (!signedIn) return "User not found. Please log in again.";
  if (!form.date) return "Please select a valid date.";
  const [y, m, d] = form.date.split("-").map(Number) as [number, number, number];
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  if (new Date(y, m - 1, d) < midnight && form.type !== "sick_leave") return "Selected date cannot be in the past.";
  if (form.type === "half_day" && !form.startTime) return "Please select a valid start time.";
  if (form.type === "half_day" && form.offSeconds < 900) return "Off hours must be at least 15 minutes.";
  return null;
}

export function leaveBody(form: LeaveForm, user: { userId: unknown; userName: unknown }, dailyTargetSeconds: number) {
  const [y, m, d] = form.date.split("-").map(Number) as [number, number, number];
  const half = form.type === "half_day";
  let startTime = 0;
  if (half) {
    const [h, mi] = form.startTime.split(":").map(Number) as [number, number];
    startTime = Math.floor(new Date(y, m - 1, d, h, mi).getTime() / 1000);
  }
  return {
    employeeId: user.userId,
    employeeName: user.userName,
    requestType: form.type,
    requestedForDate: Date.UTC(y, m - 1, d) / 1000,
    requestedForHours: half ? form.offSeconds / 3600 : dailyTargetSeconds / 3600,
    startTime,
    endTime: half ? startTime + form.offSeconds : 0,
    remark: form.remark,
  };
}

// The text shown for a failed request to the requests service.
export function requestFailure(
  error: unknown,
  texts: { bad: string; unauthorized: string; server: string; other: string; network: string; fallback: string },
): string {
  if (isAxiosError(error) && error.response) {
    const body = (error.response.data ?? {}) as { error?: string; message?: string };
    switch (error.response.status) {
      case 400:
        return body.error || body.message || texts.bad;
      case 401:
        return texts.unauthorized;
      case 500:
        return texts.server;
      default:
        return body.message || texts.other;
    }
  }
  const text = errorText(error);
  if (text.includes("Network Error")) return texts.network;
  return text || texts.fallback;
}

export const LEAVE_FAILURES = {
  bad: "Leave on this date already exists",
  unauthorized: "You are not authorized to perform this action.",
  server: "Server error. Please try again later.",
  other: "Something went wrong.",
  network: "Network error. Check your connection.",
  fallback: "Failed to submit leave request.",
};
