import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setTransport } from "@/bridge";
import { FakeTransport } from "@/bridge/fake";
import { NetworkProvider, useNetwork, type NetworkStatus } from "./network";

let seen: NetworkStatus;
function Probe() {
  seen = useNetwork();
  return null;
}

type Answer = { is_online: boolean; api_reachable: boolean; response_time_ms?: number | null; error?: string | null } | "fail";

// Answers the checks one after another from `answers`, the last one repeating.
async function mount(answers: Answer[]) {
  const queue = [...answers];
  const fake = new FakeTransport().answer("test_network_status", () => {
    const next = queue.length > 1 ? queue.shift()! : queue[0]!;
    if (next === "fail") throw "Native bridge unavailable";
    return { response_time_ms: 20, error: null, ...next };
  });
  setTransport(fake);
  await act(async () => {
    render(
      <NetworkProvider>
        <Probe />
      </NetworkProvider>,
    );
  });
  return fake;
}

const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

const UP = { is_online: true, api_reachable: true };
const DOWN = { is_online: false, api_reachable: false };

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  setTransport(undefined);
  vi.restoreAllMocks();
});

describe("NetworkProvider", () => {
  it("turns offline only after two failed checks and online again after one success", async () => {
    await mount([DOWN, DOWN, UP]);
    expect(seen.isOnline).toBe(true);
    expect(console.log).toHaveBeenCalledWith("⚠️ Internet check failed (1/2), waiting for confirmation");
    await tick(30_000);
    expect(seen.isOnline).toBe(false);
    await tick(30_000);
    expect(seen.isOnline).toBe(true);
    expect(seen.lastChecked).not.toBeNull();
  });

  it("counts failed invocations like offline answers and drops the response time", async () => {
    await mount(["fail", "fail"]);
    expect(seen.isOnline).toBe(true);
    await tick(30_000);
    expect(seen).toMatchObject({ isOnline: false, responseTime: null, isChecking: false });
  });

  it("keeps the page online with the server down", async () => {
    await mount([{ is_online: true, api_reachable: false, error: "Connection refused" }]);
    expect(seen).toMatchObject({ isOnline: true, isApiReachable: false, responseTime: 20 });
    expect(console.warn).toHaveBeenCalledWith("Network check warning:", "Connection refused");
  });

  it("an offline event with a failing check turns the page offline at once", async () => {
    const fake = await mount([UP, DOWN]);
    await act(async () => void window.dispatchEvent(new Event("offline")));
    expect(seen.isOnline).toBe(false);
    expect(fake.callsOf("test_network_status")).toHaveLength(2);
    await act(async () => void window.dispatchEvent(new Event("online")));
    // The online event resets the count; one more failure is not enough.
    expect(seen.isOnline).toBe(false);
  });

  it("forceCheck runs a check at once", async () => {
    const fake = await mount([UP]);
    await act(async () => seen.forceCheck());
    expect(fake.callsOf("test_network_status")).toHaveLength(2);
  });
});
