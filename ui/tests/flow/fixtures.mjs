// Answers of the fake shell shared by the flows.
import { until } from "./harness.mjs";

export const USER = {
  userId: 42,
  employeeId: "E-42",
  fullName: "Ada Lovelace",
  email: "ada@example.com",
  userTimezone: "Europe/London",
  organisation: "Analytical Engines",
  organisationId: "7",
  accessLevel: "employee",
  organisationSettings: { colorPalette: { productive: "#09B66C" } },
  videoRecordingSettings: null,
};

// The server's /me as the flows answer it.
export const ME = {
  shiftLength: "08:00",
  enableScreenRecording: false,
  videoRecordingOptions: { organizationEnabled: false },
  screenshotFrequency: { frequency: 5 },
  blurScreenshot: false,
  callTimeout: false,
  colorPalette: null,
};

export const ONLINE = { is_online: true, api_reachable: true, response_time_ms: 12, error: null };

// A native session as `get_desktop_auth_status` and the sign-in commands answer it.
export function session({ mode = "online", expiresIn = 86400, token = "access-1" } = {}) {
  return {
    success: true,
    mode,
    user: USER,
    access_token: token,
    refresh_token: "refresh-1",
    expires_in: expiresIn,
    message: "ok",
  };
}

// Everything a page asks the shell while it runs, answered quietly; a flow overrides what
// it looks at.
export function quietShell(overrides = {}) {
  return {
    get_desktop_auth_status: { ok: { success: false, message: "No stored session" } },
    start_background_auto_sync: { ok: "Background auto-sync started" },
    stop_background_auto_sync: { ok: null },
    prepare_app_shutdown: { ok: null },
    test_network_status: { ok: ONLINE },
    check_for_updates: { ok: { available: false, current_version: "1.0.8" } },
    check_force_logout: { ok: false },
    check_break_on_startup: { ok: { status: "none" } },
    set_login_status: { ok: null },
    set_access_token: { ok: null },
    clear_access_token: { ok: null },
    stop_tracking_users_activity: { ok: null },
    logout_desktop: { ok: null },
    get_today_total_time: { ok: 3600 },
    debug_token_status: { ok: "✅ Keyring token found (access-1…)" },
    is_me_cache_valid: { ok: false },
    is_projects_cache_valid: { ok: false },
    is_breaks_cache_valid: { ok: false },
    get_tracking_status: { ok: { active: false, paused: false, recording: false, status: "stopped" } },
    minimize_to_tray: { ok: null },
    quit_app: { ok: null },
    ...overrides,
  };
}

export const HEARTBEAT_OK = { "POST /logs/attendance/heartbeat": { status: 200, body: { ok: true } } };

// The native side announces its database once, shortly after the window shows, whether or not
// the page listens yet; so does this, once the page's script has made its first shell call
// (among the calls from index `from` on, for a start-up after a reload).
export async function fireDbReady(page, shell, from = 0) {
  await until(() => shell.calls.length > from, "the first shell call");
  await page.evaluate(() => window.__vlEmit?.("db-ready", true));
}

// Every flow ends with a page that raised no error and broke no policy.
export async function assertClean(assert, page, errors) {
  assert.deepEqual(errors, []);
  assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
}
