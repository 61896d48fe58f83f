import { createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setTransport } from "@/bridge";
import { DEFAULT_USER, authAtom, userState } from "@/auth/session";
import { fakeShell } from "@/testing/shell";
import { activeTaskState, currentlyTrackingState } from "@/tracking/state";
import { pageLocation } from "./location";
import { LOGOUT_LOCAL_KEYS, checkForcedLogout, handleLogout } from "./logout";

const SESSION_STORE = {
  accessToken: "a",
  refreshToken: "r",
  expiry: 1,
  user: { userId: 1 },
  expiresIn: 3600,
  tokenType: "Bearer",
};

function signedInAtoms() {
  const atoms = createStore();
  atoms.set(authAtom, { isAuthenticated: true, loading: false });
  atoms.set(userState, { ...DEFAULT_USER, userId: 1, userName: "Ada" });
  atoms.set(activeTaskState, { taskName: "t", projectName: "p", taskId: 1, projectId: 2 });
  atoms.set(currentlyTrackingState, { ...atoms.get(currentlyTrackingState), totalTrackedSeconds: 99 });
  return atoms;
}

function nativeAnswers(shell: ReturnType<typeof fakeShell>) {
  shell.fake
    .answer("stop_tracking_users_activity", null)
    .answer("clear_access_token", null)
    .answer("set_login_status", null)
    .answer("logout_desktop", null);
}

let reloads: string[];
beforeEach(() => {
  localStorage.clear();
  reloads = [];
  vi.spyOn(pageLocation, "reloadAt").mockImplementation((path) => void reloads.push(path));
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  setTransport(undefined);
  vi.restoreAllMocks();
});

describe("Sign out", () => {
  it("removes the keys in order, clears the store, tells the native side, resets the atoms and reloads", async () => {
    const shell = fakeShell(SESSION_STORE);
    nativeAnswers(shell);
    setTransport(shell.fake);
    for (const key of [...LOGOUT_LOCAL_KEYS, "sidebarState"]) localStorage.setItem(key, "x");
    const removed: string[] = [];
    const remove = vi.spyOn(Storage.prototype, "removeItem");
    remove.mockImplementation(function (this: Storage, key: string) {
      removed.push(key);
      delete (this as unknown as Record<string, string>)[key];
    });
    const atoms = signedInAtoms();

    await handleLogout(atoms);

    expect(removed.slice(0, 10)).toEqual([
      "userSettings",
      "currentlyTrackingState",
      "hasAutoStarted",
      "authToken",
      "refreshToken",
      "userState",
      "token",
      "tokenExpiresAt",
      "authData",
      "lastRoute",
    ]);
    remove.mockRestore();
    expect(localStorage.getItem("sidebarState")).toBe("x");
    expect(Object.fromEntries(shell.store)).toEqual({ expiresIn: 3600, tokenType: "Bearer", explicit_logout: true });
    expect(shell.saved).toHaveLength(1);
    expect(shell.fake.calls.filter((c) => !c.command.startsWith("plugin:")).map((c) => c.command)).toEqual([
      "stop_tracking_users_activity",
      "clear_access_token",
      "set_login_status",
    ]);
    expect(shell.fake.callsOf("set_login_status")).toEqual([{ value: false, user: null }]);
    expect(atoms.get(authAtom)).toEqual({ isAuthenticated: false, loading: false });
    expect(atoms.get(userState)).toEqual(DEFAULT_USER);
    expect(atoms.get(activeTaskState)).toBeNull();
    expect(atoms.get(currentlyTrackingState).totalTrackedSeconds).toBe(0);
    expect(reloads).toEqual(["/signin"]);
  });

  it("falls back to the native logout when the store cannot be written, and goes on after failures", async () => {
    const shell = fakeShell(SESSION_STORE);
    nativeAnswers(shell);
    shell.fake
      .fail("plugin:store|save", "disk full")
      .fail("stop_tracking_users_activity", "Not tracking")
      .fail("clear_access_token", "sync down");
    setTransport(shell.fake);
    const atoms = signedInAtoms();

    await handleLogout(atoms);

    expect(shell.fake.calls.filter((c) => !c.command.startsWith("plugin:")).map((c) => c.command)).toEqual([
      "logout_desktop",
      "stop_tracking_users_activity",
      "clear_access_token",
      "set_login_status",
    ]);
    expect(atoms.get(authAtom).isAuthenticated).toBe(false);
    expect(reloads).toEqual(["/signin"]);
  });
});

describe("forced logout", () => {
  it("does nothing while the session stands", async () => {
    const shell = fakeShell(SESSION_STORE);
    nativeAnswers(shell);
    shell.fake.answer("check_force_logout", false);
    setTransport(shell.fake);
    const atoms = signedInAtoms();
    expect(await checkForcedLogout(atoms)).toBe(false);
    expect(shell.fake.calls.map((c) => c.command)).toEqual(["check_force_logout"]);
    expect(atoms.get(authAtom).isAuthenticated).toBe(true);
  });

  it.each([
    ["answers", null],
    ["fails", "Network error"],
  ])("clears the session like Sign out when logout_desktop %s", async (_name, failure) => {
    const shell = fakeShell(SESSION_STORE);
    nativeAnswers(shell);
    shell.fake.answer("check_force_logout", true);
    if (failure) shell.fake.fail("logout_desktop", failure);
    setTransport(shell.fake);
    localStorage.setItem("authData", "{}");
    const atoms = signedInAtoms();

    expect(await checkForcedLogout(atoms)).toBe(true);

    expect(shell.fake.calls.filter((c) => !c.command.startsWith("plugin:")).map((c) => c.command)).toEqual([
      "check_force_logout",
      "logout_desktop",
      "stop_tracking_users_activity",
      "clear_access_token",
      "set_login_status",
    ]);
    expect(shell.store.has("accessToken")).toBe(false);
    expect(localStorage.getItem("authData")).toBeNull();
    expect(atoms.get(authAtom)).toEqual({ isAuthenticated: false, loading: false });
    // The caller moves on to the sign-in page with the notice; no reload here.
    expect(reloads).toEqual([]);
  });
});
