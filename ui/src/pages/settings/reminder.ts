// The reminder settings as the Settings page edits and stores them.
import type { ReminderSettings } from "@/tracking/useTrackingReminder";
import { REMINDER_KEY } from "@/tracking/useTrackingReminder";

export const DEFAULT_REMINDER: ReminderSettings = {
  enabled: false,
  days: ["0", "1", "2", "3", "4", "5"],
  from: "09:00",
  to: "18:00",
  idleMins: 5,
};

export const WEEKDAYS = ["SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"];

// The stored reminder settings with the weekly-off days taken out of the chosen days;
// Wednesday is added when missing and not off.
export function readReminder(weeklyOff: string[]): ReminderSettings {
  const text = localStorage.getItem(REMINDER_KEY);
  if (!text) return DEFAULT_REMINDER;
  let stored: Partial<ReminderSettings>;
  try {
    stored = JSON.parse(text) ?? {};
  } catch {
    return DEFAULT_REMINDER;
  }
  const off = new Set(weeklyOff.map((day) => String(WEEKDAYS.indexOf(day.toUpperCase()))));
  const days = (Array.isArray(stored.days) ? stored.days.map(String) : DEFAULT_REMINDER.days).filter((d) => !off.has(d));
  if (!days.includes("3") && !off.has("3")) days.push("3");
  return {
    enabled: stored.enabled === true,
    days,
    from: typeof stored.from === "string" ? stored.from : DEFAULT_REMINDER.from,
    to: typeof stored.to === "string" ? stored.to : DEFAULT_REMINDER.to,
    idleMins: typeof stored.idleMins === "number" ? stored.idleMins : 5,
  };
}

export function storeReminder(settings: ReminderSettings): void {
  localStorage.setItem(REMINDER_KEY, JSON.stringify(settings));
}

// "BETWEEN_15_30_MIN" as "BETWEEN 15 TO 30 MIN".
export function approvalText(value: unknown): string {
  if (typeof value !== "string" || !value) return "Not set";
  return value.replace(/_/g, " ").replace(/^BETWEEN (\d+) (\d+) MIN/, "BETWEEN $1 TO $2 MIN");
}
