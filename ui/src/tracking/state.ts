// The page's tracking state as the shell and the session code use it. The tracker fills in
// the rest of its behaviour (restoring the day's names and target, writing back).
import { atom } from "jotai";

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
    lastReset: new Date().toISOString().slice(0, 10),
    trackingStatus: "notTracking",
    isInitialized: false,
  };
}

export const currentlyTrackingState = atom<TrackingState>(defaultTrackingState());

export interface ActiveTask {
  taskName: string;
  projectName: string;
  taskId: unknown;
  projectId: unknown;
}

export const activeTaskState = atom<ActiveTask | null>(null);
