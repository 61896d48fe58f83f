// The automatic start, the reminder and the idle poll: when each fires.
import { act } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { DEFAULT_SETTINGS, userSettings } from "@/auth/settings";
import { withFakeClock, mount, settle, signedInAtoms, tick, trackingShell } from "@/testing/tracking";
import { IdleTimeoutProvider } from "./IdleTimeoutProvider";
import { activeTaskState, currentlyTrackingState } from "./state";
import { useAutoStartTracking } from "./useAutoStartTracking";
import { useTrackingReminder } from "./useTrackingReminder";

withFakeClock();

describe("automatic start", () => {
  const record = vi.fn();
  function AutoStart() {
    useAutoStartTracking(record);
    return null;
  }
  const switchesOn = () => {
    localStorage.setItem("autoStartTracking_42", "true");
    localStorage.setItem("launchAtSignin_42", "true");
    localStorage.setItem("notifyWhenTrackingStarts_42", "true");
    localStorage.setItem(
      "recentSessions_42",
      JSON.stringify([{ id: 1, taskName: "Docs", projectName: "Engine", taskId: 7, projectId: 3, workedOn: 1 }]),
    );
  };

  it("waits for 08:00, then starts the latest task once per boot", async () => {
    switchesOn();
    vi.setSystemTime(new Date(2026, 5, 15, 7, 59, 0));
    const shell = trackingShell();
    const atoms = signedInAtoms();
    await mount(atoms, <AutoStart />);
    await settle();
    expect(shell.commands()).toEqual([]);
    // The check does not repeat by itself.
    await tick(120_000);
    expect(shell.commands()).toEqual([]);

    // A status change at 08:01 runs it again.
    await act(async () => atoms.set(currentlyTrackingState, (s) => ({ ...s, trackingStatus: "paused" })));
    await act(async () => atoms.set(currentlyTrackingState, (s) => ({ ...s, trackingStatus: "notTracking" })));
    await settle();
    expect(shell.commands()).toEqual(["save_project", "save_task", "start_tracking_users_activity", "start_background_auto_sync"]);
    expect(atoms.get(activeTaskState)).toEqual({ taskName: "Docs", projectName: "Engine", taskId: 7, projectId: 3 });
    expect(atoms.get(currentlyTrackingState)).toMatchObject({ trackingStatus: "started", taskName: "Docs" });
    expect(record).toHaveBeenCalledWith("Docs", "Engine", 7, 3);
    expect(localStorage.getItem("autoStartedAtBoot_42")).toBe("1700000000");
    expect(shell.notifications).toEqual([
      { title: "Auto-Tracking Started", body: 'Automatically resumed "Docs" in "Engine".' },
    ]);

    // Stopped by hand on the same boot: no second start.
    shell.fake.calls.length = 0;
    await act(async () => atoms.set(currentlyTrackingState, (s) => ({ ...s, trackingStatus: "notTracking" })));
    await settle();
    expect(shell.commands()).toEqual([]);
  });

  it.each([
    ["a boot one second later counts as new", () => localStorage.setItem("autoStartedAtBoot_42", "1699999999"), true],
    ["no recent session, no start", () => localStorage.removeItem("recentSessions_42"), false],
    ["one switch off, no start", () => localStorage.setItem("launchAtSignin_42", "false"), false],
    ["unreadable sessions, no start", () => localStorage.setItem("recentSessions_42", "{"), false],
  ])("%s", async (_name, change, starts) => {
    switchesOn();
    change();
    vi.setSystemTime(new Date(2026, 5, 15, 9, 0, 0));
    const shell = trackingShell();
    await mount(signedInAtoms(), <AutoStart />);
    await settle();
    expect(shell.fake.callsOf("start_tracking_users_activity")).toHaveLength(starts ? 1 : 0);
  });

  it("a failed start leaves the boot marker unwritten", async () => {
    switchesOn();
    vi.setSystemTime(new Date(2026, 5, 15, 9, 0, 0));
    const shell = trackingShell();
    shell.fake.fail("start_tracking_users_activity", "Already tracking");
    await mount(signedInAtoms(), <AutoStart />);
    await settle();
    expect(localStorage.getItem("autoStartedAtBoot_42")).toBeNull();
  });
});

describe("tracking reminder", () => {
  function Reminder() {
    useTrackingReminder();
    return null;
  }
  const settings = { enabled: true, days: ["1", "2", "3", "4", "5"], from: "09:00", to: "18:00", idleMins: 5 };

  it("reminds from 09:05, every 5 minutes inside the window, until tracking starts", async () => {
    localStorage.setItem("timeTrackReminderSettings", JSON.stringify(settings));
    vi.setSystemTime(new Date(2026, 5, 15, 8, 59, 30)); // a Monday
    const shell = trackingShell();
    const atoms = signedInAtoms();
    await mount(atoms, <Reminder />);
    await tick(5 * 60_000);
    expect(shell.notifications).toEqual([]);
    await tick(60_000); // 09:05:30
    expect(shell.notifications).toEqual([
      { title: "Time Tracker Reminder", body: "You haven't started tracking yet during your 09:00–18:00 window." },
    ]);
    await tick(4 * 60_000);
    expect(shell.notifications).toHaveLength(1);
    await tick(60_000);
    expect(shell.notifications).toHaveLength(2);

    await act(async () => atoms.set(currentlyTrackingState, (s) => ({ ...s, trackingStatus: "started" })));
    await act(async () => atoms.set(currentlyTrackingState, (s) => ({ ...s, trackingStatus: "notTracking" })));
    await tick(30 * 60_000);
    expect(shell.notifications).toHaveLength(2);
  });

  it.each([
    ["a Sunday", new Date(2026, 5, 14, 10, 0), "notTracking", 0],
    ["after 18:00", new Date(2026, 5, 15, 18, 0, 30), "notTracking", 0],
    ["paused", new Date(2026, 5, 15, 10, 0), "paused", 1],
    ["on a break", new Date(2026, 5, 15, 10, 0), "break", 0],
  ] as const)("%s", async (_name, at, status, count) => {
    localStorage.setItem("timeTrackReminderSettings", JSON.stringify(settings));
    vi.setSystemTime(at);
    const shell = trackingShell();
    await mount(signedInAtoms({ trackingStatus: status }), <Reminder />);
    await settle();
    expect(shell.notifications).toHaveLength(count);
    if (count) {
      expect(shell.notifications[0]).toEqual({
        title: "Time Tracker Reminder",
        body: "Your timer is paused. Resume tracking to meet your targets.",
      });
    }
  });
});

describe("idle poll", () => {
  async function poll(timeout: number, idle: () => number, setup?: (s: ReturnType<typeof trackingShell>) => void) {
    vi.setSystemTime(new Date(2026, 5, 15, 10, 0));
    const shell = trackingShell();
    shell.fake
      .answer("get_tracking_status", { active: true, paused: false })
      .answer("get_system_idle_seconds", () => idle())
      .answer("start_countdown", "Countdown started");
    setup?.(shell);
    const atoms = signedInAtoms();
    atoms.set(userSettings, { ...DEFAULT_SETTINGS, shift_length: 480, callTimeout: true, timeout });
    await mount(atoms, <IdleTimeoutProvider>{null}</IdleTimeoutProvider>);
    return shell;
  }

  it("asks at the threshold, then waits 5 minutes unless the user was active in between", async () => {
    let idle = 239;
    const shell = await poll(5, () => idle);
    await tick(15_000);
    expect(shell.fake.callsOf("start_countdown")).toEqual([]);
    idle = 240;
    await tick(15_000);
    expect(shell.fake.callsOf("start_countdown")).toEqual([{ secs: 60 }]);
    await tick(4 * 60_000);
    expect(shell.fake.callsOf("start_countdown")).toHaveLength(1);
    await tick(60_000);
    expect(shell.fake.callsOf("start_countdown")).toHaveLength(2);
    idle = 0;
    await tick(15_000);
    idle = 300;
    await tick(15_000);
    expect(shell.fake.callsOf("start_countdown")).toHaveLength(3);
  });

  it.each([
    ["a timeout of 1 polls nothing", 1, undefined, 0],
    ["paused tracking asks nothing", 2, (s: ReturnType<typeof trackingShell>) => s.fake.answer("get_tracking_status", { active: true, paused: true }), 0],
    ["a break asks nothing", 2, (s: ReturnType<typeof trackingShell>) => s.fake.answer("get_break_status", { on_break: true }), 0],
    ["a failing request sets no cool-down", 2, (s: ReturnType<typeof trackingShell>) => s.fake.fail("start_countdown", "Countdown window not found"), 4],
  ])("%s", async (_name, timeout, setup, asks) => {
    const shell = await poll(timeout, () => 600, setup);
    await tick(60_000);
    expect(shell.fake.callsOf("start_countdown")).toHaveLength(asks);
    if (timeout === 1) expect(shell.fake.callsOf("get_system_idle_seconds")).toHaveLength(0);
  });
});
