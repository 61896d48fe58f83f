import { createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { DEFAULT_USER, userState } from "@/auth/session";
import { breakStartTimeAtom, currentlyTrackingState, initialTrackingState, lastTrackedOnAtom } from "./state";

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-06-15T10:00:00Z"));
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const persist = (record: object) => localStorage.setItem("currentlyTrackingState", JSON.stringify(record));

describe("the tracking atom", () => {
  it("migrates a shift length stored in seconds and takes it as the target", () => {
    localStorage.setItem("userSettings", JSON.stringify({ shift_length: 28800, callTimeout: true }));
    expect(initialTrackingState().dailyTargetSeconds).toBe(28800);
    expect(JSON.parse(localStorage.getItem("userSettings")!)).toEqual({ shift_length: 480, callTimeout: true });
  });

  it("restores today's names and target, never the totals or the status", () => {
    localStorage.setItem("userSettings", JSON.stringify({ shift_length: 480 }));
    persist({ taskName: "T", projectName: "P", dailyTargetSeconds: 7200, lastReset: "2026-06-15", totalTrackedSeconds: 99, trackingStatus: "started" });
    expect(initialTrackingState()).toMatchObject({
      taskName: "T",
      projectName: "P",
      dailyTargetSeconds: 7200,
      totalTrackedSeconds: 0,
      trackingStatus: "notTracking",
      isInitialized: false,
    });
    persist({ taskName: "T", projectName: "P", dailyTargetSeconds: 0, lastReset: "2026-06-15" });
    expect(initialTrackingState().dailyTargetSeconds).toBe(28800);
  });

  it("ignores a record of another UTC day and unreadable settings", () => {
    localStorage.setItem("userSettings", "{broken");
    persist({ taskName: "T", projectName: "P", dailyTargetSeconds: 7200, lastReset: "2026-06-14" });
    expect(initialTrackingState()).toMatchObject({ taskName: "", projectName: "", dailyTargetSeconds: 3600 });
  });

  it("writes back only initialised values", () => {
    const atoms = createStore();
    atoms.set(currentlyTrackingState, (s) => ({ ...s, taskName: "A" }));
    expect(localStorage.getItem("currentlyTrackingState")).toBeNull();
    atoms.set(currentlyTrackingState, (s) => ({ ...s, taskName: "B", isInitialized: true, totalTrackedSeconds: 5 }));
    expect(JSON.parse(localStorage.getItem("currentlyTrackingState")!)).toEqual({
      taskName: "B",
      projectName: "",
      dailyTargetSeconds: 3600,
      lastReset: "2026-06-15",
      lastUpdated: Date.now(),
    });
  });

  it("rewrites the record when one of its fields changes, not for the clock's seconds", () => {
    const atoms = createStore();
    const record = () => JSON.parse(localStorage.getItem("currentlyTrackingState")!);
    atoms.set(currentlyTrackingState, (s) => ({ ...s, taskName: "A", isInitialized: true }));
    const written = Date.now();
    vi.advanceTimersByTime(1000);
    atoms.set(currentlyTrackingState, (s) => ({ ...s, totalTrackedSeconds: 1, trackedSeconds: 1 }));
    expect(record().lastUpdated).toBe(written);
    atoms.set(currentlyTrackingState, (s) => ({ ...s, dailyTargetSeconds: 7200 }));
    expect(record()).toMatchObject({ taskName: "A", dailyTargetSeconds: 7200, lastUpdated: written + 1000 });
  });

  it("keeps the last stop per user and the break start across reloads", () => {
    localStorage.setItem("breakStartTime", "1750000000");
    const atoms = createStore();
    expect(atoms.get(breakStartTimeAtom)).toBe(1750000000);
    atoms.set(breakStartTimeAtom, null);
    expect(localStorage.getItem("breakStartTime")).toBeNull();
    atoms.set(userState, { ...DEFAULT_USER, userId: 9 });
    atoms.set(lastTrackedOnAtom, 123);
    expect(localStorage.getItem("lastTrackedOn_9")).toBe("123");
    localStorage.setItem("breakStartTime", "soon");
    expect(createStore().get(breakStartTimeAtom)).toBeNull();
  });
});
