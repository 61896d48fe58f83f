import { act, cleanup } from "@testing-library/react";
import { useAtomValue } from "jotai";
import { afterEach, describe, expect, it, vi } from "vitest";

import { withFakeClock, mount, settle, signedInAtoms, tick, trackingShell } from "@/testing/tracking";
import { GlobalTimerProvider } from "./GlobalTimerProvider";
import { SessionStatsSync } from "./SessionStatsSync";
import { currentlyTrackingState, totalTrackedSecondsAtom, trackingInitializedAtom, trackingStatusAtom } from "./state";

type Shell = ReturnType<typeof trackingShell>;

async function start(setup: (shell: Shell) => void, withSync = false) {
  const shell = trackingShell();
  setup(shell);
  const atoms = signedInAtoms({ isInitialized: false });
  await mount(
    atoms,
    <GlobalTimerProvider>
      {withSync && <SessionStatsSync />}
      <span />
    </GlobalTimerProvider>,
  );
  await settle();
  return { shell, atoms, state: () => atoms.get(currentlyTrackingState) };
}

const tracking = (s: Shell, total: number, breaks = 0) =>
  s.fake.answer("get_tracking_status", { active: true, paused: false }).answer("get_live_today_total", {
    total_seconds: total,
    break_seconds: breaks,
  });

withFakeClock(new Date(2026, 5, 15, 10, 0, 0));

describe("initial load", () => {
  it.each([
    [{ active: false, paused: false }, { on_break: false }, "notTracking"],
    [{ active: true, paused: true }, { on_break: false }, "paused"],
    [{ active: true, paused: false }, { on_break: true }, "break"],
    [{ active: true, paused: false }, { on_break: false }, "started"],
  ])("native %o with %o loads as %s", async (native, breakStatus, expected) => {
    const { state } = await start((s) =>
      s.fake
        .answer("get_tracking_status", native)
        .answer("get_break_status", breakStatus)
        .answer("get_live_today_total", { total_seconds: 3725, break_seconds: 600 }),
    );
    expect(state()).toMatchObject({
      trackingStatus: expected,
      totalTrackedSeconds: 3725,
      workSeconds: 3125,
      breakSeconds: 600,
      trackedHours: 1,
      trackedMinutes: 2,
      trackedSeconds: 5,
      isInitialized: true,
    });
  });

  it("a failed load leaves the state uninitialised and starts no watcher", async () => {
    const { shell, state } = await start((s) => s.fake.fail("get_live_today_total", "db closed"), true);
    expect(state().isInitialized).toBe(false);
    const before = shell.fake.calls.length;
    await tick(60_000);
    expect(shell.fake.calls.length).toBe(before);
  });
});

describe("counting", () => {
  it("counts from the wall clock and carries the totals by forced saves, not the 2 s save", async () => {
    const { shell, state } = await start((s) => tracking(s, 100));
    await tick(5000);
    expect(state().totalTrackedSeconds).toBe(105);
    expect(shell.fake.callsOf("save_current_session_time")).toEqual([]);
    // A late timer loses no time.
    vi.setSystemTime(Date.now() + 7000);
    await tick(1000);
    expect(state().totalTrackedSeconds).toBe(113);
    // The drift correction agrees with the display; the forced save comes at 30 s.
    shell.fake.answer("get_live_today_total", () => ({ total_seconds: state().totalTrackedSeconds, break_seconds: 0 }));
    await tick(24_000);
    expect(shell.fake.callsOf("save_current_session_time")).toEqual([{ seconds: 137, breakSeconds: 0 }]);
  });

  it.each([
    [3, 110],
    [4, 114],
    [-4, 106],
  ])("a native total %i s away from the display snaps to it only beyond 3 s (%i)", async (offset, expected) => {
    const { shell, state } = await start((s) => tracking(s, 100));
    // At 10 s the clock shows 110 when the correction reads the native total.
    shell.fake.answer("get_live_today_total", { total_seconds: 110 + offset, break_seconds: 0 });
    await tick(10_000);
    expect(state().totalTrackedSeconds).toBe(expected);
    expect(shell.fake.callsOf("save_current_session_time")).toEqual([]);
  });

  it("a break clock stops at its cap, force-saves and ends in notTracking", async () => {
    const { shell, state } = await start((s) =>
      s.fake
        .answer("get_tracking_status", { active: true, paused: false })
        .answer("get_break_status", { on_break: true, intended_duration_seconds: 900, remaining_seconds: 120 })
        .answer("get_live_today_total", { total_seconds: 1000, break_seconds: 780 }),
    );
    expect(state().trackingStatus).toBe("break");
    // The drift correction answers the display's own total.
    shell.fake.answer("get_live_today_total", () => ({
      total_seconds: state().totalTrackedSeconds,
      break_seconds: state().breakSeconds,
    }));
    await tick(60_000);
    expect(state()).toMatchObject({ totalTrackedSeconds: 1060, breakSeconds: 840 });
    await tick(60_000);
    expect(state()).toMatchObject({ totalTrackedSeconds: 1120, breakSeconds: 900, workSeconds: 220, trackingStatus: "notTracking" });
    await tick(60_000);
    expect(state().totalTrackedSeconds).toBe(1120);
    expect(shell.fake.callsOf("save_current_session_time")).toContainEqual({ seconds: 1120, breakSeconds: 900 });
  });
});

describe("midnight", () => {
  it("saves the counted total before midnight and never yesterday's seconds after it", async () => {
    vi.setSystemTime(new Date(2026, 5, 15, 23, 59, 0));
    const saves: { at: Date; seconds: unknown }[] = [];
    let display = () => 28_770;
    // The native side agrees with the clock until midnight; its first answers of the new day
    // are slow to come (the drift correction fails), then it counts the new day.
    const native = () => {
      const now = new Date();
      if (now.getDate() === 15) return { total_seconds: display(), break_seconds: 0 };
      if (now.getSeconds() < 35) throw new Error("busy");
      return { total_seconds: now.getSeconds(), break_seconds: 0 };
    };
    const { state } = await start((s) =>
      s.fake
        .answer("get_tracking_status", { active: true, paused: false })
        .answer("get_live_today_total", native)
        .answer("save_current_session_time", ({ seconds }: Record<string, unknown>) => void saves.push({ at: new Date(), seconds })),
    );
    display = () => state().totalTrackedSeconds;
    await tick(59_000); // 23:59:59
    expect(saves).toEqual([{ at: new Date(2026, 5, 15, 23, 59, 30), seconds: 28_800 }]);

    await tick(62_000); // 00:01:01
    const afterMidnight = saves.filter((s) => s.at.getDate() === 16);
    expect(afterMidnight.length).toBeGreaterThan(0);
    for (const s of afterMidnight) expect(s.seconds).toBeLessThan(100);
    expect(state().totalTrackedSeconds).toBeLessThan(100);
  });
});

describe("native changes", () => {
  it("timer-resync takes the native totals and force-saves them", async () => {
    const { shell, state } = await start((s) => tracking(s, 100));
    shell.fake.answer("get_live_today_total", { total_seconds: 50, break_seconds: 10 });
    await act(async () => shell.fake.emit("timer-resync"));
    await settle();
    expect(state()).toMatchObject({ totalTrackedSeconds: 50, workSeconds: 40, breakSeconds: 10 });
    expect(shell.fake.callsOf("save_current_session_time")).toEqual([{ seconds: 50, breakSeconds: 10 }]);
    await tick(3000);
    expect(state().totalTrackedSeconds).toBe(53);
  });

  it("a native stop turns the display to notTracking", async () => {
    for (const event of ["tracking-stopped", "tracking-auto-stopped"]) {
      const { shell, state } = await start((s) => tracking(s, 100));
      expect(state().trackingStatus).toBe("started");
      shell.fake.answer("get_tracking_status", { active: false, paused: false });
      await act(async () => shell.fake.emit(event, { reason: "safety_limit" }));
      await settle();
      expect(state().trackingStatus).toBe("notTracking");
      expect(shell.fake.callsOf("stop_tracking_users_activity")).toHaveLength(event === "tracking-auto-stopped" ? 1 : 0);
      cleanup();
    }
  });

  it("a stale answer after a stop never starts the clock again", async () => {
    const { shell, atoms, state } = await start((s) => tracking(s, 100));
    // The tracker card has already stopped; the native side has not caught up yet.
    await act(async () => atoms.set(currentlyTrackingState, (x) => ({ ...x, trackingStatus: "notTracking" })));
    await act(async () => shell.fake.emit("tracking-stopped"));
    await settle();
    expect(state().trackingStatus).toBe("notTracking");
  });

  it("the break check follows the native break both ways; the totals loop only while not counting", async () => {
    const { shell, state } = await start((s) => s.fake.answer("get_live_today_total", { total_seconds: 10, break_seconds: 0 }), true);
    expect(state().trackingStatus).toBe("notTracking");
    shell.fake.answer("get_break_status", { on_break: true });
    await tick(5000);
    expect(state().trackingStatus).toBe("break");
    shell.fake.answer("get_break_status", { on_break: false }).answer("get_tracking_status", { active: true, paused: true });
    await tick(5000);
    expect(state().trackingStatus).toBe("paused");
    shell.fake.answer("get_live_today_total", { total_seconds: 12, break_seconds: 0 });
    await tick(15_000);
    expect(state().totalTrackedSeconds).toBe(12);
  });
});

// The window hidden or shown, as WebKit reports it.
async function setHidden(hidden: boolean) {
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
  await act(async () => void document.dispatchEvent(new Event("visibilitychange")));
}

describe("hidden window", () => {
  afterEach(() => {
    delete (document as { hidden?: boolean }).hidden;
    delete (document as { visibilityState?: string }).visibilityState;
  });

  const following = (shell: Shell, state: () => { totalTrackedSeconds: number }) =>
    shell.fake.answer("get_live_today_total", () => ({ total_seconds: state().totalTrackedSeconds, break_seconds: 0 }));

  it("the clock stops while hidden, catches up on the drift check and at once when shown; saves keep their period", async () => {
    const { shell, state } = await start((s) => tracking(s, 100));
    following(shell, state);
    await tick(5000);
    await setHidden(true);
    expect(shell.fake.callsOf("save_current_session_time")).toEqual([{ seconds: 105, breakSeconds: 0 }]);
    await tick(4000);
    expect(state().totalTrackedSeconds).toBe(105);
    // The drift check at 10 s brings the state up to date for the checks that read it.
    await tick(1000);
    expect(state().totalTrackedSeconds).toBe(110);
    await tick(5000);
    expect(state().totalTrackedSeconds).toBe(110);
    await tick(15_000);
    expect(shell.fake.callsOf("save_current_session_time")).toContainEqual({ seconds: 130, breakSeconds: 0 });
    await tick(2000);
    await setHidden(false);
    expect(state().totalTrackedSeconds).toBe(132);
    await tick(1000);
    expect(state().totalTrackedSeconds).toBe(133);
  });

  it("a stop while hidden saves the seconds the clock did not show", async () => {
    const { shell, state } = await start((s) => tracking(s, 100));
    following(shell, state);
    await setHidden(true);
    await tick(7000);
    shell.fake.answer("get_tracking_status", { active: false, paused: false });
    await act(async () => shell.fake.emit("tracking-stopped"));
    await settle();
    expect(state()).toMatchObject({ trackingStatus: "notTracking", totalTrackedSeconds: 107 });
    expect(shell.fake.callsOf("save_current_session_time")).toContainEqual({ seconds: 107, breakSeconds: 0 });
  });

  it("a hidden break still ends at its cap", async () => {
    const { shell, state } = await start((s) =>
      s.fake
        .answer("get_tracking_status", { active: true, paused: false })
        .answer("get_break_status", { on_break: true, intended_duration_seconds: 900, remaining_seconds: 15 })
        .answer("get_live_today_total", { total_seconds: 1000, break_seconds: 885 }),
    );
    shell.fake.answer("get_live_today_total", () => ({ total_seconds: state().totalTrackedSeconds, break_seconds: state().breakSeconds }));
    await setHidden(true);
    await tick(16_000);
    expect(state()).toMatchObject({ totalTrackedSeconds: 1015, breakSeconds: 900, trackingStatus: "notTracking" });
    expect(shell.fake.callsOf("save_current_session_time")).toContainEqual({ seconds: 1015, breakSeconds: 900 });
  });
});

describe("renders", () => {
  it("only what reads the total re-renders with the clock", async () => {
    const renders = { status: 0, initialised: 0, total: 0 };
    const Status = () => (renders.status++, <span>{useAtomValue(trackingStatusAtom)}</span>);
    const Initialised = () => (renders.initialised++, <span>{String(useAtomValue(trackingInitializedAtom))}</span>);
    const Total = () => (renders.total++, <span>{useAtomValue(totalTrackedSecondsAtom)}</span>);
    const shell = trackingShell();
    tracking(shell, 100);
    const atoms = signedInAtoms({ isInitialized: false });
    await mount(
      atoms,
      <GlobalTimerProvider>
        <Status />
        <Initialised />
        <Total />
      </GlobalTimerProvider>,
    );
    await settle();
    const before = { ...renders };
    for (let second = 0; second < 5; second++) await tick(1000);
    expect(atoms.get(currentlyTrackingState).totalTrackedSeconds).toBe(105);
    expect(renders).toEqual({ ...before, total: before.total + 5 });
  });
});
