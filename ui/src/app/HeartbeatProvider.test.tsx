import { act, cleanup, render } from "@testing-library/react";
import { Provider, createStore } from "jotai";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setTransport } from "@/bridge";
import { FakeTransport } from "@/bridge/fake";
import { authAtom } from "@/auth/session";
import { currentlyTrackingState } from "@/tracking/state";
import { HeartbeatProvider } from "./HeartbeatProvider";

vi.mock("@/auth/heartbeat", () => ({ sendAttendanceHeartbeat: vi.fn(async () => {}) }));
const { sendAttendanceHeartbeat } = await import("@/auth/heartbeat");
const sent = vi.mocked(sendAttendanceHeartbeat);

async function mount(initialized: boolean) {
  setTransport(new FakeTransport().answer("check_force_logout", false));
  const atoms = createStore();
  atoms.set(authAtom, { isAuthenticated: true, loading: false });
  atoms.set(currentlyTrackingState, { ...atoms.get(currentlyTrackingState), isInitialized: initialized, workSeconds: 1500 });
  await act(async () => {
    render(
      <Provider store={atoms}>
        <MemoryRouter>
          <HeartbeatProvider>
            <span />
          </HeartbeatProvider>
        </MemoryRouter>
      </Provider>,
    );
  });
  return atoms;
}

const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const becomeVisible = () => act(async () => void document.dispatchEvent(new Event("visibilitychange")));

beforeEach(() => {
  vi.useFakeTimers();
  sent.mockClear();
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  setTransport(undefined);
  vi.restoreAllMocks();
});

describe("page heartbeat", () => {
  it("sends the work seconds at once and every ten minutes", async () => {
    await mount(true);
    expect(sent.mock.calls).toEqual([[1500]]);
    await tick(600_000);
    expect(sent).toHaveBeenCalledTimes(2);
  });

  it("skips a visible page within 30 s of the last heartbeat, sends one after", async () => {
    await mount(true);
    await tick(10_000);
    await becomeVisible();
    expect(sent).toHaveBeenCalledTimes(1);
    await tick(21_000);
    await becomeVisible();
    expect(sent).toHaveBeenCalledTimes(2);
  });

  it("sends nothing from the timer while tracking is not initialised", async () => {
    const atoms = await mount(false);
    await tick(600_000);
    expect(sent).not.toHaveBeenCalled();
    await act(async () => {
      atoms.set(currentlyTrackingState, { ...atoms.get(currentlyTrackingState), isInitialized: true });
    });
    expect(sent).toHaveBeenCalledTimes(1);
  });
});
