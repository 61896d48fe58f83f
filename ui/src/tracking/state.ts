// The page's tracking state: the tracker atom with its day restore and write-back, the
// selected task, the last stop and the running break.
import { atom, type Getter, type Setter } from "jotai";
import { atomWithLazy } from "jotai/utils";

import { userState } from "@/auth/session";

export type TrackingStatus = "notTracking" | "started" | "paused" | "break";

export interface TrackingState {
  taskName: string;
  projectName: string;
  totalTrackedSeconds: number;
  workSeconds: number;
  breakSeconds: number;
  trackedHours: number;
  trackedMinutes: number;
  trackedSeconds: number;
  dailyTargetSeconds: number;
  lastReset: string;
  trackingStatus: TrackingStatus;
  isInitialized: boolean;
}

export const utcDate = (at = new Date()): string => at.toISOString().slice(0, 10);

export function defaultTrackingState(): TrackingState {
  return {
    taskName: "",
    projectName: "",
    totalTrackedSeconds: 0,
    workSeconds: 0,
    breakSeconds: 0,
    trackedHours: 0,
    trackedMinutes: 0,
    trackedSeconds: 0,
    dailyTargetSeconds: 3600,
    lastReset: utcDate(),
    trackingStatus: "notTracking",
    isInitialized: false,
  };
}

// The state a new page starts from: the target from the stored settings (shift lengths
// stored in seconds by older versions are turned into minutes), then today's names and
// target from the last write-back. Totals and status always come from the native side.
export function initialTrackingState(): TrackingState {
  const state = defaultTrackingState();
  const settingsText = localStorage.getItem("userSettings");
  if (settingsText) {
    try {
      const settings = JSON.parse(settingsText);
      let shift = Number(settings?.shift_length);
      if (shift > 1440) {
        console.log("🔧 Migrating shift_length from seconds to minutes");
        shift = Math.round(shift / 60);
        localStorage.setItem("userSettings", JSON.stringify({ ...settings, shift_length: shift }));
      }
      if (shift > 0) state.dailyTargetSeconds = shift * 60;
    } catch (error) {
      console.warn("⚠️ Could not read userSettings for the daily target:", error);
    }
  }
  const persistedText = localStorage.getItem("currentlyTrackingState");
  if (persistedText) {
    try {
      const persisted = JSON.parse(persistedText);
      if (persisted?.lastReset === utcDate()) {
        state.taskName = typeof persisted.taskName === "string" ? persisted.taskName : "";
        state.projectName = typeof persisted.projectName === "string" ? persisted.projectName : "";
        const target = Number(persisted.dailyTargetSeconds);
        if (target > 0) state.dailyTargetSeconds = target;
        state.lastReset = persisted.lastReset;
      } else {
        console.log("🔄 Persisted tracking state is from a different day, skipping");
      }
    } catch (error) {
      console.warn("⚠️ Could not read the persisted tracking state:", error);
    }
  }
  return state;
}

type Update<T> = T | ((previous: T) => T);
const resolve = <T,>(update: Update<T>, previous: T): T =>
  typeof update === "function" ? (update as (p: T) => T)(previous) : update;

const trackingValue = atomWithLazy(initialTrackingState);

export const currentlyTrackingState = atom(
  (get) => get(trackingValue),
  (get, set, update: Update<TrackingState>) => {
    const previous = get(trackingValue);
    const next = resolve(update, previous);
    set(trackingValue, next);
    // The record holds no totals: the clock's changes each second leave it as it is.
    const recordChanged =
      !previous.isInitialized ||
      next.taskName !== previous.taskName ||
      next.projectName !== previous.projectName ||
      next.dailyTargetSeconds !== previous.dailyTargetSeconds ||
      next.lastReset !== previous.lastReset;
    if (next.isInitialized && recordChanged) {
      localStorage.setItem(
        "currentlyTrackingState",
        JSON.stringify({
          taskName: next.taskName,
          projectName: next.projectName,
          dailyTargetSeconds: next.dailyTargetSeconds,
          lastReset: next.lastReset,
          lastUpdated: Date.now(),
        }),
      );
    }
  },
);

// Narrow views of the tracker atom. A component reading one re-renders only when its value
// changes; only what shows the clock reads the total, which changes every second.
export const trackingStatusAtom = atom((get) => get(currentlyTrackingState).trackingStatus);
export const trackingInitializedAtom = atom((get) => get(currentlyTrackingState).isInitialized);
export const totalTrackedSecondsAtom = atom((get) => get(currentlyTrackingState).totalTrackedSeconds);
export const dailyTargetSecondsAtom = atom((get) => get(currentlyTrackingState).dailyTargetSeconds);

export interface ActiveTask {
  taskName: string;
  projectName: string;
  taskId: unknown;
  projectId: unknown;
}

export const activeTaskState = atom<ActiveTask | null>(null);

const userIdOf = (get: Getter): string => {
  const id = get(userState).userId;
  return id === undefined || id === null ? "" : String(id);
};

export const lastTrackedKey = (userId: string) => `lastTrackedOn_${userId}`;

export function readLastTrackedOn(userId: string): number | null {
  if (!userId) return null;
  const value = Number(localStorage.getItem(lastTrackedKey(userId)) ?? NaN);
  return Number.isFinite(value) ? value : null;
}

const lastTrackedValue = atom<number | null>(null);

// The time (ms) tracking last stopped; a non-null value is kept per user.
export const lastTrackedOnAtom = atom(
  (get) => get(lastTrackedValue),
  (get, set, next: number | null) => {
    set(lastTrackedValue, next);
    const userId = userIdOf(get);
    if (next !== null && userId) localStorage.setItem(lastTrackedKey(userId), String(next));
  },
);

// Loads the stored last stop for the signed-in user.
export function reloadLastTrackedOn(get: Getter, set: Setter): void {
  set(lastTrackedValue, readLastTrackedOn(userIdOf(get)));
}

export interface BreakItem {
  label: string;
  duration: number;
  icon: string;
}

export const currentBreakItemAtom = atom<BreakItem | null>(null);

function readBreakStartTime(): number | null {
  const text = localStorage.getItem("breakStartTime");
  if (text === null || text.trim() === "") return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

const breakStartValue = atomWithLazy(readBreakStartTime);

// The running break's start (Unix seconds); kept in local storage across reloads.
export const breakStartTimeAtom = atom(
  (get) => get(breakStartValue),
  (_get, set, next: number | null) => {
    set(breakStartValue, next);
    if (next === null) localStorage.removeItem("breakStartTime");
    else localStorage.setItem("breakStartTime", String(next));
  },
);
