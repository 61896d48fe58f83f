// A desktop reminder inside the user's daily window while tracking has not started that day.
import { useAtomValue } from "jotai";
import { useEffect, useRef } from "react";

import { sendAppNotification } from "@/app/notifications";
import { localDate } from "./format";
import { trackingStatusAtom, type TrackingStatus } from "./state";

export interface ReminderSettings {
  enabled: boolean;
  days: string[];
  from: string;
  to: string;
  idleMins: number;
}

export const REMINDER_KEY = "timeTrackReminderSettings";
export const TRACKED_DATE_KEY = "trackingReminderTrackedDate";

function readReminderSettings(): ReminderSettings | null {
  const text = localStorage.getItem(REMINDER_KEY);
  if (!text) return null;
  try {
    const value = JSON.parse(text);
    if (!value || typeof value !== "object") return null;
    return {
      enabled: value.enabled === true,
      days: Array.isArray(value.days) ? value.days.map(String) : [],
      from: String(value.from ?? ""),
      to: String(value.to ?? ""),
      idleMins: Number(value.idleMins ?? 5) || 0,
    };
  } catch {
    return null;
  }
}

// Today at "hh:mm" local time; an unreadable part counts as 0.
function todayAt(text: string, now: Date): number {
  const [h, m] = text.split(":").map((part) => Number.parseInt(part, 10));
  const at = new Date(now);
  at.setHours(Number.isFinite(h) ? h! : 0, Number.isFinite(m) ? m! : 0, 0, 0);
  return at.getTime();
}

// One check: answers the new time of the last reminder, sending one when it is due.
export function reminderCheck(status: TrackingStatus, lastReminder: number, now = new Date()): number {
  const settings = readReminderSettings();
  if (!settings?.enabled) return lastReminder;
  if (!settings.days.includes(String(now.getDay()))) return lastReminder;
  const from = todayAt(settings.from, now);
  const to = todayAt(settings.to, now);
  const t = now.getTime();
  if (t < from || t > to) return 0;
  if (localStorage.getItem(TRACKED_DATE_KEY) === localDate(now)) return lastReminder;
  if (status === "started" || status === "break") return lastReminder;
  const gap = settings.idleMins * 60_000;
  if (t < Math.max(from + gap, lastReminder + gap)) return lastReminder;
  void sendAppNotification({
    title: "Time Tracker Reminder",
    body:
      status === "paused"
        ? "Your timer is paused. Resume tracking to meet your targets."
        : `You haven't started tracking yet during your ${settings.from}–${settings.to} window.`,
  });
  return t;
}

export function useTrackingReminder(): void {
  const status = useAtomValue(trackingStatusAtom);
  const lastReminder = useRef(0);

  useEffect(() => {
    if (status === "started") localStorage.setItem(TRACKED_DATE_KEY, localDate());
    const check = () => {
      lastReminder.current = reminderCheck(status, lastReminder.current);
    };
    check();
    const timer = setInterval(check, 60_000);
    return () => clearInterval(timer);
  }, [status]);
}
