// Ending the session on the page: the user's "Sign out" and the forced end of session.
import type { createStore } from "jotai";

import { invoke } from "@/bridge";
import { DEFAULT_USER, SIGNED_OUT, authAtom, forcedLogoutNotice, userState } from "@/auth/session";
import { removeTokenCookie } from "@/auth/tokenStorage";
import { activeTaskState, currentlyTrackingState, defaultTrackingState } from "@/tracking/state";
import { pageLocation } from "./location";
import { openStore } from "./shellStore";

export type AtomStore = ReturnType<typeof createStore>;

export const LOGOUT_LOCAL_KEYS = [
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
];

// The atoms a logout returns to their defaults; parts of the page that keep more session
// state in atoms add their reset here.
export const logoutResets: Array<(store: AtomStore) => void> = [
  (store) => store.set(authAtom, SIGNED_OUT),
  (store) => store.set(userState, DEFAULT_USER),
  (store) => store.set(activeTaskState, null),
  (store) => store.set(currentlyTrackingState, defaultTrackingState()),
];

async function step(action: () => Promise<unknown>, done: string, failed: string): Promise<void> {
  try {
    await action();
    console.log(done);
  } catch (error) {
    console.warn(failed, error);
  }
}

// Everything "Sign out" does except the final reload: local keys, the store's tokens and
// the logout flag, the cookie, native tracking and session, the atoms.
export async function clearSession(store: AtomStore): Promise<void> {
  console.log("🚪 Starting logout process...");
  for (const key of LOGOUT_LOCAL_KEYS) {
    localStorage.removeItem(key);
    console.log(`🗑️ Removed: ${key}`);
  }

  try {
    const shellStore = await openStore();
    for (const key of ["accessToken", "refreshToken", "expiry", "user"]) await shellStore.delete(key);
    await shellStore.set("explicit_logout", true);
    await shellStore.save();
    console.log("✅ Shell store cleared, logout flag set");
  } catch (error) {
    console.warn("⚠️ Failed to set logout flag in store — clearing keychain as fallback:", error);
    // Without the flag a stored token could sign the user in again at the next start.
    await invoke("logout_desktop").catch(() => {});
  }

  removeTokenCookie();
  console.log("✅ Cookies cleared");

  await step(
    () => invoke("stop_tracking_users_activity"),
    "✅ Activity tracking stopped",
    "⚠️ Failed to stop activity tracking:",
  );
  await step(
    () => invoke("clear_access_token"),
    "✅ Access token cleared from sync service",
    "⚠️ Failed to clear sync token:",
  );
  await step(
    () => invoke("set_login_status", { value: false, user: null }),
    "✅ Native login status cleared",
    "⚠️ Failed to clear login status:",
  );

  for (const reset of logoutResets) reset(store);
}

// "Sign out": clears the session and loads the document again at the sign-in page, where
// start-up finds the logout flag and stays signed out.
export async function handleLogout(store: AtomStore): Promise<void> {
  try {
    await clearSession(store);
  } catch (error) {
    console.error("❌ Logout failed:", error);
  }
  pageLocation.reloadAt("/signin");
}

// One turn of the forced-logout poll. Answers true when the session was ended; the caller
// then goes to the sign-in page with the notice.
export async function checkForcedLogout(store: AtomStore): Promise<boolean> {
  const ended = await invoke<boolean>("check_force_logout");
  if (ended !== true) return false;
  console.log("🔴 Session ended by another device — logging out");
  try {
    await invoke("logout_desktop");
  } catch (error) {
    console.warn("⚠️ logout_desktop failed during forced logout:", error);
  }
  await clearSession(store);
  store.set(forcedLogoutNotice, true);
  store.set(authAtom, SIGNED_OUT);
  return true;
}
