// Shared set-up of the tracking tests: a fake shell, atoms of a signed-in user, renders.
import { act, cleanup, render } from "@testing-library/react";
import { Provider, createStore } from "jotai";
import type { ReactNode } from "react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, vi } from "vitest";

import { setTransport } from "@/bridge";
import { DEFAULT_USER, userState } from "@/auth/session";
import { DEFAULT_SETTINGS, userSettings } from "@/auth/settings";
import { fakeShell } from "@/testing/shell";
import { currentlyTrackingState, type TrackingState } from "@/tracking/state";

export const USER_ID = "42";

// The calls a test of the tracking commands looks at: services, caches and start-up
// checks left out.
const NOISE = new Set([
  "test_network_status",
  "get_breaks_cache",
  "get_projects_cache",
  "check_break_on_startup",
  "get_system_boot_time",
  "plugin:notification|is_permission_granted",
  "plugin:notification|notify",
]);

export function trackingShell() {
  const shell = fakeShell();
  shell.fake
    .answer("test_network_status", { api_reachable: false })
    .answer(
      "get_breaks_cache",
      JSON.stringify({
        activeBreaks: [
          { name: "Lunch", breakLength: 30 },
          { name: "Stretch", breakLength: 5 },
        ],
      }),
    )
    .answer("get_projects_cache", JSON.stringify({ projects: [] }))
    .answer("check_break_on_startup", { status: "none" })
    .answer("get_system_boot_time", 1_700_000_000)
    .answer("get_tracking_status", { active: false, paused: false })
    .answer("get_live_today_total", { total_seconds: 0, break_seconds: 0 })
    .answer("get_break_status", { on_break: false })
    .answer("save_current_session_time", null)
    .answer("save_project", null)
    .answer("save_task", null)
    .answer("start_tracking_users_activity", null)
    .answer("pause_tracking_users_activity", null)
    .answer("resume_tracking_users_activity", null)
    .answer("stop_tracking_users_activity", null)
    .answer("start_break_tracking", () => ({ start_time: Math.floor(Date.now() / 1000) }))
    .answer("end_break_tracking", { break_type: "Lunch", duration: 1800 })
    .answer("force_sync_now", null)
    .answer("start_background_auto_sync", null);
  setTransport(shell.fake);
  const commands = () => shell.fake.calls.map((c) => c.command).filter((c) => !NOISE.has(c));
  return { ...shell, commands };
}

export function signedInAtoms(state: Partial<TrackingState> = {}) {
  localStorage.setItem("authData", JSON.stringify({ userId: 42 }));
  const atoms = createStore();
  atoms.set(userState, { ...DEFAULT_USER, userId: 42, userName: "Ada" });
  atoms.set(userSettings, { ...DEFAULT_SETTINGS, shift_length: 480 });
  atoms.set(currentlyTrackingState, {
    ...atoms.get(currentlyTrackingState),
    isInitialized: true,
    ...state,
  });
  return atoms;
}

export async function mount(atoms: ReturnType<typeof createStore>, element: ReactNode) {
  let view!: ReturnType<typeof render>;
  await act(async () => {
    view = render(
      <Provider store={atoms}>
        <MemoryRouter>{element}</MemoryRouter>
      </Provider>,
    );
  });
  return view;
}

// Advances the fake clock and lets the promises it released settle.
export const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
export const settle = () => tick(0);

// Each test of the tracking code: empty storage, a fake clock (at `at` when given), quiet
// console; afterwards everything put back.
export function withFakeClock(at?: Date) {
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers();
    if (at) vi.setSystemTime(at);
    for (const level of ["log", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    setTransport(undefined);
    vi.restoreAllMocks();
  });
}
