// The native tracking commands as the page reads their answers.
import type { createStore } from "jotai";

import { invoke } from "@/bridge";
import { sendAppNotification } from "@/app/notifications";
import { trackedSplit } from "./format";
import { currentlyTrackingState, type TrackingStatus } from "./state";

type AtomStore = ReturnType<typeof createStore>;

export interface NativeTrackingStatus {
  active: boolean;
  paused: boolean;
}

export interface BreakStatus {
  on_break: boolean;
  intended_duration_seconds?: number | null;
  remaining_seconds?: number | null;
}

const num = (value: unknown): number => {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
};

export async function getTrackingStatus(): Promise<NativeTrackingStatus> {
  const answer = await invoke<Partial<NativeTrackingStatus> | null>("get_tracking_status");
  return { active: answer?.active === true, paused: answer?.paused === true };
}

export async function getLiveTotals(): Promise<{ total: number; breaks: number }> {
  const answer = await invoke<Record<string, unknown> | null>("get_live_today_total");
  return { total: num(answer?.total_seconds), breaks: num(answer?.break_seconds) };
}

export async function getBreakStatus(): Promise<BreakStatus> {
  const answer = await invoke<Partial<BreakStatus> | null>("get_break_status");
  return {
    on_break: answer?.on_break === true,
    intended_duration_seconds: answer?.intended_duration_seconds ?? null,
    remaining_seconds: answer?.remaining_seconds ?? null,
  };
}

export function saveSessionTime(seconds: number, breakSeconds: number): Promise<unknown> {
  return invoke("save_current_session_time", { seconds, breakSeconds });
}

// The status the native side reports outside a break.
export function statusOf(native: NativeTrackingStatus): TrackingStatus {
  if (!native.active) return "notTracking";
  return native.paused ? "paused" : "started";
}

// Writes today's totals (and optionally a status, and the initialised mark) into the
// tracking atom.
export function writeTotals(
  store: AtomStore,
  total: number,
  breaks: number,
  status?: TrackingStatus,
  initialised?: boolean,
): void {
  store.set(currentlyTrackingState, (s) => ({
    ...s,
    totalTrackedSeconds: total,
    workSeconds: Math.max(0, total - breaks),
    breakSeconds: breaks,
    ...trackedSplit(total),
    ...(status ? { trackingStatus: status } : {}),
    ...(initialised ? { isInitialized: true } : {}),
  }));
}

export function setStatus(store: AtomStore, status: TrackingStatus): void {
  store.set(currentlyTrackingState, (s) => (s.trackingStatus === status ? s : { ...s, trackingStatus: status }));
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// Saves the displayed totals before an operation that changes tracking; up to three
// attempts, then a notification. Never throws: the operation goes on either way.
export async function saveTimeWithRetry(store: AtomStore, reason: string, attempts = 3): Promise<void> {
  const { totalTrackedSeconds, breakSeconds } = store.get(currentlyTrackingState);
  if (totalTrackedSeconds === 0) return;
  for (let attempt = 1; attempt <= attempts; attempt += 1) {
    try {
      await saveSessionTime(totalTrackedSeconds, breakSeconds);
      return;
    } catch (error) {
      console.warn(`⚠️ Save attempt ${attempt}/${attempts} (${reason}) failed:`, error);
      if (attempt < attempts) await sleep(2 ** (attempt - 1) * 1000);
    }
  }
  await sendAppNotification({
    title: "⚠️ Save Failed",
    body: "Failed to save tracking time. Your data might be lost if you close the app.",
  });
}
