import { createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setTransport } from "@/bridge";
import { DEFAULT_USER, authAtom, colorPaletteAtom, userState } from "@/auth/session";
import { fakeShell } from "@/testing/shell";
import { resetDbReadyWatch, watchDbReady } from "./dbReady";
import { hourlyTokenCheck, runStartup, startupCacheCheck } from "./startup";

vi.mock("@/auth/heartbeat", () => ({ sendAttendanceHeartbeat: vi.fn(async () => {}) }));
const { sendAttendanceHeartbeat } = await import("@/auth/heartbeat");

const USER = {
  userId: "42",
  employeeId: "E-42",
  fullName: "Ada Lovelace",
  email: "ada@example.com",
  organisation: "Engines",
  organisationId: "7",
  accessLevel: "employee",
  organisationSettings: { colorPalette: ["#111"] },
};

const nativeSession = (mode: string) => ({
  success: true,
  mode,
  user: USER,
  access_token: "access-1",
  refresh_token: "refresh-1",
  expires_in: 7200,
});

const FAST = { dbReadyWaitMs: 0, settleMs: 0 };

function setup(store: Record<string, unknown> = {}) {
  const shell = fakeShell(store);
  shell.fake
    .answer("set_login_status", null)
    .answer("set_access_token", null)
    .answer("check_break_on_startup", { status: "none" })
    .answer("get_today_total_time", 1234)
    .answer("debug_token_status", "✅ Keyring token found");
  setTransport(shell.fake);
  resetDbReadyWatch();
  return shell;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 10));

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.mocked(sendAttendanceHeartbeat).mockClear();
});

afterEach(() => {
  setTransport(undefined);
  delete window.__vlWindowLabel;
  vi.restoreAllMocks();
});

describe("start-up", () => {
  it.each([
    ["online", true],
    ["offline", false],
  ])("restores a %s native session into every layer", async (mode, heartbeat) => {
    const shell = setup();
    shell.fake.answer("get_desktop_auth_status", nativeSession(mode));
    const atoms = createStore();
    const before = Date.now();
    await runStartup(atoms, FAST);
    await settle();

    expect(atoms.get(authAtom)).toEqual({ isAuthenticated: true, loading: false });
    expect(atoms.get(userState)).toMatchObject({ userId: "42", userName: "Ada Lovelace", employeeId: "E-42" });
    expect(atoms.get(colorPaletteAtom)).toEqual(["#111"]);
    expect(shell.store.get("accessToken")).toBe("access-1");
    // The refresh token stays with the native side.
    expect(shell.store.has("refreshToken")).toBe(false);
    const expiry = shell.store.get("expiry") as number;
    expect(expiry).toBeGreaterThanOrEqual(before + 7200_000);
    expect(localStorage.getItem("tokenExpiresAt")).toBe(String(expiry));
    expect(JSON.parse(localStorage.getItem("authData")!)).toMatchObject({ token: "access-1", userId: "42" });
    expect(shell.fake.callsOf("set_login_status")[0]).toMatchObject({
      value: true,
      user: { id: "42", user_id: 42, organisation_id: 7, access_token: "access-1", user_timezone: null },
    });
    expect(shell.fake.callsOf("set_access_token")).toEqual([{ accessToken: "access-1" }]);
    expect(sendAttendanceHeartbeat).toHaveBeenCalledTimes(heartbeat ? 1 : 0);
    if (heartbeat) expect(sendAttendanceHeartbeat).toHaveBeenCalledWith(1234);
  });

  it("stays signed out after a user-facing logout although the native side holds tokens", async () => {
    const shell = setup({ explicit_logout: true });
    shell.fake.answer("get_desktop_auth_status", nativeSession("online"));
    localStorage.setItem("authData", JSON.stringify({ token: "t", userId: 1 }));
    const atoms = createStore();
    await runStartup(atoms, FAST);
    expect(atoms.get(authAtom)).toEqual({ isAuthenticated: false, loading: false });
    expect(shell.fake.callsOf("get_desktop_auth_status")).toEqual([]);
  });

  it("never restores a user in the countdown window", async () => {
    const shell = setup();
    window.__vlWindowLabel = "countdown";
    const atoms = createStore();
    await runStartup(atoms, FAST);
    expect(atoms.get(authAtom)).toEqual({ isAuthenticated: false, loading: false });
    expect(shell.fake.calls).toEqual([]);
  });

  const stored = { token: "stored-1", userId: 9, userName: "Grace" };
  it.each([
    { name: "no stored session", authData: null, keyring: "✅ Keyring token found", signedIn: false, kept: false },
    { name: "a stored session without token", authData: { userId: 9 }, keyring: "✅ Keyring token found", signedIn: false, kept: false },
    { name: "a keyring without the token", authData: stored, keyring: "❌ No keyring token", signedIn: false, kept: false },
    { name: "a keyring text without the tick", authData: stored, keyring: "Keyring token found", signedIn: false, kept: false },
    { name: "a valid stored session", authData: stored, keyring: "✅ Keyring token found", signedIn: true, kept: true },
  ])("falls back to local storage: $name", async ({ authData, keyring, signedIn, kept }) => {
    const shell = setup();
    shell.fake.fail("get_desktop_auth_status", "No tokens").answer("debug_token_status", keyring);
    if (authData) localStorage.setItem("authData", JSON.stringify(authData));
    const atoms = createStore();
    await runStartup(atoms, FAST);
    await settle();

    expect(atoms.get(authAtom)).toEqual({ isAuthenticated: signedIn, loading: false });
    expect(localStorage.getItem("authData") !== null).toBe(kept);
    if (signedIn) {
      expect(atoms.get(userState)).toEqual({ ...DEFAULT_USER, userId: 9, userName: "Grace" });
      expect(shell.fake.callsOf("set_login_status")[0]).toMatchObject({
        value: true,
        user: { id: "9", user_id: 9, access_level: "user", organisation_id: 0, access_token: "stored-1" },
      });
      // In this path the heartbeat goes out whatever the mode.
      expect(sendAttendanceHeartbeat).toHaveBeenCalledTimes(1);
    }
  });

  it("a native answer without success falls back to the stored session", async () => {
    const shell = setup();
    shell.fake.answer("get_desktop_auth_status", { success: false });
    localStorage.setItem("authData", JSON.stringify(stored));
    const atoms = createStore();
    await runStartup(atoms, FAST);
    expect(atoms.get(authAtom).isAuthenticated).toBe(true);
    expect(shell.fake.callsOf("debug_token_status")).toHaveLength(1);
  });

  it("an unreadable logout flag does not stop start-up", async () => {
    const shell = setup();
    shell.fake.fail("plugin:store|get", "store broken").answer("get_desktop_auth_status", { success: false });
    const atoms = createStore();
    await runStartup(atoms, FAST);
    expect(console.warn).toHaveBeenCalledWith(
      "⚠️ AppInitializer: Could not read logout flag (continuing):",
      "store broken",
    );
    expect(atoms.get(authAtom)).toEqual({ isAuthenticated: false, loading: false });
  });

  it("waits for db-ready before the break check, or gives up after the wait", async () => {
    vi.useFakeTimers();
    try {
      const shell = setup();
      shell.fake.answer("get_desktop_auth_status", nativeSession("offline"));
      const done = runStartup(createStore(), { dbReadyWaitMs: 5000, settleMs: 0 });
      await vi.advanceTimersByTimeAsync(4000);
      expect(shell.fake.callsOf("check_break_on_startup")).toEqual([]);
      shell.fake.emit("db-ready");
      await vi.advanceTimersByTimeAsync(0);
      expect(shell.fake.callsOf("check_break_on_startup")).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(10);
      await done;

      const late = setup();
      late.fake.answer("get_desktop_auth_status", nativeSession("offline"));
      const second = runStartup(createStore(), { dbReadyWaitMs: 5000, settleMs: 0 });
      await vi.advanceTimersByTimeAsync(5000);
      expect(late.fake.callsOf("check_break_on_startup")).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(10);
      await second;

      // The page listens from the moment it loads: the one db-ready the native side sends
      // soon after the window shows is remembered, and start-up does not wait at all.
      const early = setup();
      early.fake.answer("get_desktop_auth_status", nativeSession("offline"));
      watchDbReady();
      early.fake.emit("db-ready", true);
      const third = runStartup(createStore(), { dbReadyWaitMs: 5000, settleMs: 0 });
      await vi.advanceTimersByTimeAsync(0);
      expect(early.fake.callsOf("check_break_on_startup")).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(10);
      await third;

      // A page that loaded after db-ready still hears the start-up's later steps, which come
      // only once the database step is over.
      const slow = setup();
      slow.fake.answer("get_desktop_auth_status", nativeSession("offline"));
      watchDbReady();
      const fourth = runStartup(createStore(), { dbReadyWaitMs: 5000, settleMs: 0 });
      await vi.advanceTimersByTimeAsync(100);
      expect(slow.fake.callsOf("check_break_on_startup")).toEqual([]);
      slow.fake.emit("app-init-phase", "phase2-complete");
      await vi.advanceTimersByTimeAsync(0);
      expect(slow.fake.callsOf("check_break_on_startup")).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(10);
      await fourth;
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("hourly token check", () => {
  it.each([
    { name: "23 hours left refreshes", store: {}, expiresIn: 23 * 3600, refreshed: true },
    { name: "25 hours left does not", store: {}, expiresIn: 25 * 3600, refreshed: false },
    { name: "after Sign out nothing happens", store: { explicit_logout: true }, expiresIn: 60, refreshed: false },
  ])("$name", async ({ store, expiresIn, refreshed }) => {
    const shell = setup(store);
    shell.fake
      .answer("get_desktop_auth_status", { ...nativeSession("online"), expires_in: expiresIn })
      .answer("refresh_desktop_tokens", { ...nativeSession("online"), access_token: "access-2" });
    const atoms = createStore();
    await hourlyTokenCheck(atoms);
    expect(shell.fake.callsOf("refresh_desktop_tokens")).toHaveLength(refreshed ? 1 : 0);
    expect(shell.store.get("accessToken")).toBe(refreshed ? "access-2" : undefined);
    expect(atoms.get(authAtom).isAuthenticated).toBe(refreshed);
    expect(shell.fake.callsOf("set_access_token")).toEqual(refreshed ? [{ accessToken: "access-2" }] : []);
  });

  it("only logs a failure", async () => {
    const shell = setup();
    shell.fake.answer("get_desktop_auth_status", { ...nativeSession("online"), expires_in: 60 }).fail("refresh_desktop_tokens", "offline");
    await hourlyTokenCheck(createStore());
    expect(console.warn).toHaveBeenCalledWith("⚠️ Auto-refresh failed (probably offline):", "offline");
    expect(shell.store.size).toBe(0);
  });
});

describe("start-up cache check", () => {
  it.each([
    [true, 1],
    [false, 0],
  ])("a /me cache valid: %s loads the settings %i times", async (valid, loads) => {
    const shell = setup();
    shell.fake.answer("is_me_cache_valid", valid).answer("is_projects_cache_valid", true).answer("is_breaks_cache_valid", false);
    const load = vi.fn(async () => {});
    await startupCacheCheck("17", load);
    expect(load).toHaveBeenCalledTimes(loads);
    expect(shell.fake.callsOf("is_breaks_cache_valid")).toEqual([{ userId: 17 }]);
  });
});
