import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { withFakeClock, mount, settle, signedInAtoms, tick, trackingShell } from "@/testing/tracking";
import {
  activeTaskState,
  breakStartTimeAtom,
  currentBreakItemAtom,
  currentlyTrackingState,
  lastTrackedOnAtom,
  type TrackingState,
} from "./state";
import { formatTarget } from "./format";
import { TrackerComponent } from "./TrackerComponent";

// The card's target line is formatted once per render of the card itself.
vi.mock("./format", async (original) => {
  const format = await original<typeof import("./format")>();
  return { ...format, formatTarget: vi.fn(format.formatTarget) };
});

const TASK = { taskName: "Write docs", projectName: "Engine", taskId: 7, projectId: 3 };

async function open(state: Partial<TrackingState>, options: { task?: boolean; setup?: (s: ReturnType<typeof trackingShell>) => void } = {}) {
  const shell = trackingShell();
  options.setup?.(shell);
  const atoms = signedInAtoms(state);
  if (options.task !== false) atoms.set(activeTaskState, TASK);
  const recordSession = vi.fn();
  await mount(atoms, <TrackerComponent recordSession={recordSession} />);
  await settle();
  shell.fake.calls.length = 0;
  return { shell, atoms, recordSession };
}

const click = async (name: string | RegExp) => {
  await act(async () => void fireEvent.click(screen.getByRole("button", { name })));
  await settle();
};
const status = (atoms: ReturnType<typeof signedInAtoms>) => atoms.get(currentlyTrackingState).trackingStatus;

withFakeClock(new Date(2026, 5, 15, 10, 0, 0));

describe("tracker transitions", () => {
  it("a start without a selected task opens the dialog and calls nothing", async () => {
    const { shell, atoms } = await open({}, { task: false });
    await click("Start Tracking");
    expect(screen.getByText('Please select a task from "Tasks Tab" to start tracking.')).toBeTruthy();
    expect(shell.commands()).toEqual([]);
    expect(status(atoms)).toBe("notTracking");
  });

  it.each([
    {
      name: "start",
      from: "notTracking",
      button: "Start Tracking",
      calls: ["save_project", "save_task", "start_tracking_users_activity"],
      to: "started",
    },
    {
      name: "pause",
      from: "started",
      button: "Pause Tracking",
      calls: ["save_current_session_time", "pause_tracking_users_activity"],
      to: "paused",
    },
    { name: "resume", from: "paused", button: "Start Tracking", calls: ["resume_tracking_users_activity"], to: "started" },
    {
      name: "stop while started",
      from: "started",
      button: "Stop Tracking",
      calls: ["save_current_session_time", "stop_tracking_users_activity"],
      to: "notTracking",
    },
    {
      name: "stop during a break",
      from: "break",
      button: "Stop Tracking",
      calls: ["save_current_session_time", "end_break_tracking", "stop_tracking_users_activity"],
      to: "notTracking",
    },
  ] as const)("$name: $calls → $to", async ({ from, button, calls, to }) => {
    const { shell, atoms, recordSession } = await open({ trackingStatus: from, totalTrackedSeconds: 100 });
    await click(button);
    expect(shell.commands()).toEqual(calls);
    expect(status(atoms)).toBe(to);
    if (button === "Start Tracking" && from === "notTracking") {
      expect(shell.fake.callsOf("save_project")).toEqual([{ id: 3, name: "Engine" }]);
      expect(shell.fake.callsOf("save_task")).toEqual([{ id: 7, name: "Write docs" }]);
      expect(recordSession).toHaveBeenCalledWith("Write docs", "Engine", 7, 3);
      expect(atoms.get(currentlyTrackingState).taskName).toBe("Write docs");
    }
    if (to === "notTracking") {
      expect(atoms.get(lastTrackedOnAtom)).toBe(Date.now());
      expect(localStorage.getItem("lastTrackedOn_42")).toBe(String(Date.now()));
      expect(atoms.get(breakStartTimeAtom)).toBeNull();
    }
  });

  it("a failed start, pause or resume leaves the status and reports the operation", async () => {
    for (const [from, button, command, word] of [
      ["notTracking", "Start Tracking", "start_tracking_users_activity", "start tracking"],
      ["started", "Pause Tracking", "pause_tracking_users_activity", "pause tracking"],
      ["paused", "Start Tracking", "resume_tracking_users_activity", "resume tracking"],
    ] as const) {
      const { atoms } = await open(
        { trackingStatus: from, totalTrackedSeconds: 100 },
        { setup: (s) => s.fake.fail(command, "Already tracking") },
      );
      await click(button);
      expect(status(atoms)).toBe(from);
      expect(screen.getByText(`Failed to ${word}: Already tracking`)).toBeTruthy();
      await tick(5000);
      expect(screen.queryByText(`Failed to ${word}: Already tracking`)).toBeNull();
      cleanup();
    }
  });

  it("a failing stop still ends in notTracking and keeps the last stop", async () => {
    const { atoms } = await open(
      { trackingStatus: "started", totalTrackedSeconds: 100 },
      { setup: (s) => s.fake.fail("stop_tracking_users_activity", "boom") },
    );
    await click("Stop Tracking");
    expect(status(atoms)).toBe("notTracking");
    expect(atoms.get(lastTrackedOnAtom)).toBeNull();
  });

  it("pauses after the three failed saves and one notification", async () => {
    const { shell, atoms } = await open(
      { trackingStatus: "started", totalTrackedSeconds: 100 },
      { setup: (s) => s.fake.fail("save_current_session_time", "disk full") },
    );
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Pause Tracking" })));
    await tick(2900);
    expect(shell.fake.callsOf("pause_tracking_users_activity")).toHaveLength(0);
    await tick(200);
    expect(shell.fake.callsOf("save_current_session_time")).toHaveLength(3);
    expect(shell.fake.callsOf("pause_tracking_users_activity")).toHaveLength(1);
    expect(status(atoms)).toBe("paused");
    expect(shell.notifications).toEqual([
      { title: "⚠️ Save Failed", body: "Failed to save tracking time. Your data might be lost if you close the app." },
    ]);
  });

  it("tracking-stopped from the countdown stops and clears the break", async () => {
    const { shell, atoms } = await open({ trackingStatus: "break" });
    atoms.set(currentBreakItemAtom, { label: "Lunch", duration: 1800, icon: "🍔" });
    atoms.set(breakStartTimeAtom, Math.floor(Date.now() / 1000));
    await act(async () => shell.fake.emit("tracking-stopped"));
    await settle();
    expect(shell.commands()).toEqual(["stop_tracking_users_activity"]);
    expect(status(atoms)).toBe("notTracking");
    expect(atoms.get(currentBreakItemAtom)).toBeNull();
    expect(localStorage.getItem("breakStartTime")).toBeNull();
  });

  it("deselecting is refused while tracking", async () => {
    const { atoms } = await open({ trackingStatus: "notTracking" });
    await click("Deselect task");
    expect(atoms.get(activeTaskState)).toBeNull();
    atoms.set(activeTaskState, TASK);
    atoms.set(currentlyTrackingState, (s) => ({ ...s, trackingStatus: "started" }));
    await settle();
    expect(screen.queryByRole("button", { name: "Deselect task" })).toBeNull();
  });

  it("stays a placeholder while the shift length is unknown", async () => {
    const shell = trackingShell();
    const atoms = signedInAtoms({ trackingStatus: "started" });
    atoms.set(currentlyTrackingState, (s) => s);
    const { userSettings, DEFAULT_SETTINGS } = await import("@/auth/settings");
    atoms.set(userSettings, { ...DEFAULT_SETTINGS, shift_length: 0 });
    await mount(atoms, <TrackerComponent recordSession={() => {}} />);
    await settle();
    expect(screen.getByTestId("tracker-placeholder")).toBeTruthy();
    expect(shell.commands()).toEqual([]);
  });
});

describe("breaks on the card", () => {
  const chooseBreak = async (label: string) => {
    await click("Break");
    await act(async () => void fireEvent.click(screen.getByRole("menuitem", { name: new RegExp(label) })));
    await settle();
  };

  it("a break from notTracking neither saves first nor stops at its end", async () => {
    const { shell, atoms } = await open({ trackingStatus: "notTracking", totalTrackedSeconds: 100 });
    await chooseBreak("Lunch");
    expect(shell.commands()).toEqual(["start_break_tracking", "get_live_today_total"]);
    expect(shell.fake.callsOf("start_break_tracking")[0]).toEqual({
      breakType: "Lunch",
      reason: null,
      intendedDurationSeconds: 1800,
      projectId: 3,
      projectName: "Engine",
      taskId: 7,
      taskName: "Write docs",
    });
    expect(status(atoms)).toBe("break");
    expect(localStorage.getItem("breakStartTime")).toBe(String(Math.floor(Date.now() / 1000)));
    expect(shell.notifications).toEqual([{ title: "🍔 Lunch Break Started", body: "Your lunch break has started." }]);

    // Time used up: the break ends on the page.
    shell.fake.calls.length = 0;
    atoms.set(breakStartTimeAtom, Math.floor(Date.now() / 1000) - 1799);
    await tick(1000);
    await settle();
    expect(shell.commands()).toEqual(["save_current_session_time", "end_break_tracking", "force_sync_now"]);
    expect(status(atoms)).toBe("notTracking");
    expect(atoms.get(currentBreakItemAtom)).toBeNull();
    expect(shell.notifications.at(-1)).toEqual({ title: "⏰ Break Ended", body: "Your Lunch break lasted 00:30:00." });
  });

  it("a break from paused saves first and stops tracking at its end; a watchdog end is no error", async () => {
    const { shell, atoms } = await open(
      { trackingStatus: "paused", totalTrackedSeconds: 100 },
      { setup: (s) => s.fake.fail("end_break_tracking", "No break currently active") },
    );
    await chooseBreak("Stretch");
    expect(shell.commands()).toEqual(["save_current_session_time", "start_break_tracking", "get_live_today_total"]);
    shell.fake.calls.length = 0;
    const notified = shell.notifications.length;
    atoms.set(breakStartTimeAtom, Math.floor(Date.now() / 1000) - 300);
    await tick(1000);
    expect(shell.commands()).toEqual([
      "save_current_session_time",
      "end_break_tracking",
      "stop_tracking_users_activity",
      "force_sync_now",
    ]);
    expect(status(atoms)).toBe("notTracking");
    expect(shell.notifications.length).toBe(notified);
    expect(screen.queryByText(/Failed to end break/)).toBeNull();
  });

  it("a second break during a break is refused without a call", async () => {
    const { shell } = await open({ trackingStatus: "break" });
    await chooseBreak("Stretch");
    expect(screen.getByText("A break is already in progress. Please end the current break first.")).toBeTruthy();
    expect(shell.commands()).toEqual([]);
  });

  it.each([
    ["Break already active", "A break is already in progress. Please end the current break first."],
    ["Network unreachable", "Network error. Please check your connection and try again."],
    ["db locked", "db locked"],
  ])("a start failing with %s shows %s and keeps the status", async (text, shown) => {
    const { atoms } = await open(
      { trackingStatus: "notTracking" },
      { setup: (s) => s.fake.fail("start_break_tracking", text) },
    );
    await chooseBreak("Lunch");
    expect(screen.getByText(shown)).toBeTruthy();
    expect(status(atoms)).toBe("notTracking");
  });

  it("restores a running break when the card is shown, unless a start time is held", async () => {
    const startTime = Math.floor(Date.now() / 1000) - 60;
    const { atoms } = await open(
      {},
      {
        setup: (s) =>
          s.fake
            .answer("check_break_on_startup", {
              status: "active",
              break_type: "Siesta",
              intended_duration_seconds: 900,
              start_time: startTime,
            })
            .answer("get_tracking_status", { active: true, paused: false }),
      },
    );
    expect(status(atoms)).toBe("break");
    expect(atoms.get(currentBreakItemAtom)).toEqual({ label: "Siesta", duration: 900, icon: "⏸️" });
    expect(atoms.get(breakStartTimeAtom)).toBe(startTime);
    expect(screen.getByRole("button", { name: /Siesta \(00:14:00\)/ })).toBeTruthy();
    cleanup();

    // A second visit with the start time held asks nothing.
    const shell = trackingShell();
    const again = signedInAtoms();
    again.set(breakStartTimeAtom, startTime);
    await mount(again, <TrackerComponent recordSession={() => {}} />);
    await settle();
    expect(shell.fake.callsOf("check_break_on_startup")).toHaveLength(0);
  });
});

// The card under the global timer, loading its status and totals from the native side.
async function openCounting(task?: typeof TASK) {
  const { GlobalTimerProvider } = await import("./GlobalTimerProvider");
  const atoms = signedInAtoms({ isInitialized: false });
  if (task) atoms.set(activeTaskState, task);
  await mount(
    atoms,
    <GlobalTimerProvider>
      <TrackerComponent recordSession={() => {}} />
    </GlobalTimerProvider>,
  );
  await settle();
  return atoms;
}

describe("midnight", () => {
  it("saves the old day before the date changes, then takes the new day's totals from the native side", async () => {
    vi.setSystemTime(new Date(2026, 5, 15, 23, 58, 30));
    const shell = trackingShell();
    const saves: { at: Date; seconds: unknown }[] = [];
    let native = { total_seconds: 5000, break_seconds: 0 };
    shell.fake
      .answer("get_tracking_status", { active: true, paused: false })
      .answer("get_live_today_total", () => native)
      .answer("save_current_session_time", ({ seconds }: Record<string, unknown>) => void saves.push({ at: new Date(), seconds }));
    const atoms = await openCounting();
    expect(status(atoms)).toBe("started");
    // The display follows the native total until midnight.
    native = { get total_seconds() { return atoms.get(currentlyTrackingState).totalTrackedSeconds; }, break_seconds: 0 } as never;
    await tick(88_000); // 23:59:58
    const beforeMidnight = saves.filter((s) => s.at.getDate() === 15);
    // The forced saves come at :00 and :30; the flush five seconds before midnight.
    const flush = beforeMidnight.find((s) => s.at.getHours() === 23 && s.at.getMinutes() === 59 && s.at.getSeconds() === 55);
    expect(flush?.seconds).toBe(5085);

    // After midnight the native side has rolled over; the card takes its new total.
    native = { total_seconds: 20, break_seconds: 0 };
    await tick(35_000); // 00:00:33
    expect(atoms.get(currentlyTrackingState).totalTrackedSeconds).toBeLessThan(100);
    expect(saves.every((s) => s.seconds !== 0)).toBe(true);
  });
});

describe("clock", () => {
  it("the running clock re-renders the clock alone, not the card", async () => {
    const shell = trackingShell();
    shell.fake
      .answer("get_tracking_status", { active: true, paused: false })
      .answer("get_live_today_total", { total_seconds: 100, break_seconds: 0 });
    await openCounting(TASK);
    vi.mocked(formatTarget).mockClear();
    for (let second = 0; second < 3; second++) await tick(1000);
    expect(screen.getByTestId("clock").getAttribute("aria-label")).toBe("00:01:43");
    expect(formatTarget).not.toHaveBeenCalled();
  });
});
