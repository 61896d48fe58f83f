// Start-up: decides, before anything else of the page mounts, whether a user is signed in.
import { invoke } from "@/bridge";
import { sendAttendanceHeartbeat } from "@/auth/heartbeat";
import {
  SIGNED_IN,
  SIGNED_OUT,
  authAtom,
  colorPaletteAtom,
  fromNative,
  nativeUserForm,
  paletteOf,
  readAuthData,
  userState,
  type NativeLoginResult,
  type StoredUser,
} from "@/auth/session";
import { isCacheValid } from "@/auth/serverData";
import { writeTokenLayers } from "@/auth/tokenStorage";
import { waitForDbReady } from "./dbReady";
import type { AtomStore } from "./logout";
import { ensureNotificationPermission, sendAppNotification } from "./notifications";
import { openStore } from "./shellStore";
import { currentWindowLabel } from "./windowLabel";

export interface StartupTimings {
  dbReadyWaitMs: number;
  settleMs: number;
}

const TIMINGS: StartupTimings = { dbReadyWaitMs: 5000, settleMs: 500 };

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function signOut(store: AtomStore) {
  store.set(authAtom, SIGNED_OUT);
}

function signIn(store: AtomStore, user: StoredUser) {
  store.set(userState, user);
  store.set(colorPaletteAtom, paletteOf(user));
  store.set(authAtom, SIGNED_IN);
}

async function ensurePermission() {
  try {
    await ensureNotificationPermission();
  } catch (error) {
    console.warn("⚠️ AppInitializer: Could not request notification permission:", error);
  }
}

interface BreakCheck {
  status?: string;
  break_type?: string;
  remaining_seconds?: number;
}

async function checkBreakOnStartup(timings: StartupTimings) {
  try {
    await waitForDbReady(timings.dbReadyWaitMs);
    const answer = await invoke<BreakCheck>("check_break_on_startup");
    if (answer?.status === "expired") {
      await sendAppNotification({
        title: "⏰ Break Ended",
        body: `Your ${answer.break_type} break ended while the app was closed.`,
      });
      console.log(`⏰ AppInitializer: Break expired while closed — ${answer.break_type}`);
    } else if (answer?.status === "active") {
      console.log(
        `☕ AppInitializer: Active break found — ${answer.break_type}, ${answer.remaining_seconds}s remaining`,
      );
    }
  } catch (error) {
    console.warn("⚠️ AppInitializer: Break startup check failed (non-critical):", error);
  }
}

// The first page heartbeat, with today's total as the native side counts it.
export async function sendInitialHeartbeat(): Promise<void> {
  try {
    const answer = await invoke<unknown>("get_today_total_time");
    const seconds = typeof answer === "number" && !Number.isNaN(answer) ? answer : 0;
    console.log(`💓 AppInitializer: Sending initial heartbeat with ${seconds} seconds`);
    await sendAttendanceHeartbeat(seconds);
    console.log("✅ AppInitializer: Initial heartbeat sent successfully");
  } catch (error) {
    console.error("❌ AppInitializer: Failed to send initial heartbeat (non-critical):", error);
  }
}

// The native session; true when it signed the user in.
async function restoreNativeSession(store: AtomStore, timings: StartupTimings): Promise<boolean> {
  const answer = await invoke<NativeLoginResult>("get_desktop_auth_status");
  if (answer?.success !== true) return false;
  const result = fromNative(answer);
  console.log(`📡 Mode: ${result.mode}`);
  console.log(`⏰ Token expires in: ${(result.expiresIn / 3600).toFixed(2)} hours`);
  const { user } = await writeTokenLayers(result);
  await invoke("set_login_status", { value: true, user: nativeUserForm(user, result.accessToken) });
  signIn(store, user);
  await ensurePermission();
  await checkBreakOnStartup(timings);
  await invoke("set_access_token", { accessToken: result.accessToken });
  console.log(`👤 Welcome back, ${user.userName}!`);
  await sleep(timings.settleMs);
  if (result.mode === "online") void sendInitialHeartbeat();
  else console.log("⏭️ Skipping heartbeat (offline mode)");
  return true;
}

// The session the page kept in local storage.
async function restoreStoredSession(store: AtomStore, timings: StartupTimings): Promise<void> {
  const authData = readAuthData();
  if (!authData) {
    console.log("ℹ️ AppInitializer: No stored auth data found");
    signOut(store);
    return;
  }
  if (!authData.token || !authData.userId) {
    console.warn("⚠️ AppInitializer: Invalid stored auth data");
    localStorage.removeItem("authData");
    signOut(store);
    return;
  }
  try {
    const status = await invoke<unknown>("debug_token_status");
    const text = typeof status === "string" ? status : JSON.stringify(status);
    if (!text.includes("✅") || !text.includes("Keyring token found")) {
      console.warn("⚠️ AppInitializer: No valid token in keyring");
      localStorage.removeItem("authData");
      signOut(store);
      return;
    }
    const user: StoredUser = {
      userId: authData.userId,
      userName: authData.userName ?? "",
      userEmail: authData.userEmail ?? "",
      userTimezone: authData.userTimezone ?? null,
      organisation: authData.organisation ?? "",
      organisationId: authData.organisationId ?? null,
      accessLevel: authData.accessLevel ?? "",
      organisationSettings: authData.organisationSettings ?? null,
    };
    try {
      const form = nativeUserForm(user, authData.token);
      await invoke("set_login_status", {
        value: true,
        user: {
          ...form,
          access_level: authData.accessLevel ? form.access_level : "user",
          organisation_id: authData.organisationId ? form.organisation_id : 0,
        },
      });
    } catch (error) {
      console.warn("⚠️ AppInitializer: Failed to set Native login status from localStorage:", error);
    }
    signIn(store, user);
    await ensurePermission();
    console.log("✅ AppInitializer: User state restored from localStorage");
    await sleep(timings.settleMs);
    void sendInitialHeartbeat();
  } catch (error) {
    console.error("❌ AppInitializer: Token validation failed:", error);
    localStorage.removeItem("authData");
    signOut(store);
  }
}

export async function runStartup(
  store: AtomStore,
  timings: StartupTimings = TIMINGS,
): Promise<void> {
  try {
    if (currentWindowLabel() === "countdown") {
      store.set(authAtom, { ...store.get(authAtom), loading: false });
      return;
    }
    console.log("🚀 AppInitializer: Starting initialization...");
    try {
      const explicitLogout = await (await openStore()).get("explicit_logout");
      if (explicitLogout === true) {
        console.log("ℹ️ AppInitializer: User explicitly logged out — skipping auto-login");
        signOut(store);
        return;
      }
    } catch (error) {
      console.warn("⚠️ AppInitializer: Could not read logout flag (continuing):", error);
    }

    try {
      if (await restoreNativeSession(store, timings)) return;
    } catch {
      console.log("ℹ️ No cached authentication found in Native storage");
    }
    await restoreStoredSession(store, timings);
  } catch (error) {
    console.error("❌ AppInitializer: Initialization failed:", error);
    localStorage.removeItem("authData");
    signOut(store);
  } finally {
    console.log("✅ AppInitializer: Initialization complete");
  }
}

export const TOKEN_CHECK_INTERVAL_MS = 3_600_000;

// One turn of the hourly token check: a session with less than a day left is refreshed by
// the native side and written to every layer. Never clears anything or navigates.
export async function hourlyTokenCheck(store: AtomStore): Promise<void> {
  try {
    if ((await (await openStore()).get("explicit_logout")) === true) return;
    const status = await invoke<NativeLoginResult>("get_desktop_auth_status");
    if (status?.success !== true) return;
    if (Number(status.expires_in ?? 0) >= 86_400) {
      console.log("✅ Token still valid, no refresh needed");
      return;
    }
    const answer = await invoke<NativeLoginResult>("refresh_desktop_tokens");
    if (answer?.success !== true) return;
    const result = fromNative(answer);
    const { user } = await writeTokenLayers(result);
    signIn(store, user);
    await invoke("set_login_status", { value: true, user: nativeUserForm(user, result.accessToken) });
    await invoke("set_access_token", { accessToken: result.accessToken });
  } catch (error) {
    console.warn("⚠️ Auto-refresh failed (probably offline):", error);
  }
}

// The caches of the session the page found when it loaded; a valid /me cache loads the
// settings from it.
export async function startupCacheCheck(
  userId: unknown,
  loadSettings: () => Promise<void>,
): Promise<void> {
  if (!userId) return;
  try {
    const [me, projects, breaks] = await Promise.all(
      (["me", "projects", "breaks"] as const).map((key) => isCacheValid(key, userId)),
    );
    if (me) {
      console.log("✅ Valid /me cache found, loading settings...");
      try {
        await loadSettings();
        console.log("✅ Settings loaded from /me cache");
      } catch (error) {
        console.warn("⚠️ Failed to load /me cache:", error);
      }
    } else {
      console.log("ℹ️ No valid /me cache found");
    }
    if (projects) console.log("✅ Valid projects cache found");
    if (breaks) console.log("✅ Valid breaks cache found");
  } catch (error) {
    console.error("❌ Failed to load caches on startup:", error);
  }
}
