import assert from "node:assert/strict";
import { test } from "node:test";

import { HEARTBEAT_OK, ME, USER, assertClean, quietShell, session } from "./fixtures.mjs";
import { flowSetup, openPage, until } from "./harness.mjs";

const env = flowSetup();


// A page at the sign-in form; start-up found no session.
async function openSignIn(answers = {}, options = {}) {
  const opened = await openPage(
    env.browser,
    quietShell({
      login_desktop_offline: { ok: { ...session(), today_total_seconds: 125.7 } },
      get_sync_stats: { ok: { pending: 0 } },
      save_settings: { ok: "Settings saved successfully" },
      save_me_cache: { ok: "saved" },
      ...answers,
    }),
    { api: { ...HEARTBEAT_OK, "GET /me": { status: 200, body: ME } }, ...options },
  );
  await opened.page.goto(`${env.site.origin}/signin`);
  await opened.page.getByText("Welcome Back").waitFor();
  return opened;
}

async function fill(page, email, password) {
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Sign in" }).click();
}

// Calls that run beside the sign-in: the Tracking page's once it opens, and the start-up
// update check 3 s after the page started (a slow machine reaches it during the sign-in).
const BESIDE_SIGN_IN = [
  "check_for_updates",
  "get_tracking_status",
  "get_live_today_total",
  "get_break_status",
  "get_system_boot_time",
  "check_break_on_startup",
  "get_breaks_cache",
  "get_projects_cache",
  "save_breaks_cache",
  "save_projects_cache",
];

test("an online sign-in writes every layer in order, syncs the settings and opens Tracking", async () => {
  const { page, shell, api, errors, close } = await openSignIn(
    // The native side still holds another account's session.
    { get_desktop_auth_status: { ok: { ...session(), user: { ...USER, email: "grace@example.com" } } } },
    { store: { explicit_logout: true } },
  );
  try {
    const from = shell.calls.length;
    await fill(page, "  Ada@Example.COM ", "secret-1");
    await page.getByText("Hope you have an awesome day ahead!").waitFor();
    await until(() => api.requests.some((r) => r.path === "/logs/attendance/heartbeat"), "the heartbeat");
    await page.waitForFunction(() => location.pathname === "/");

    assert.deepEqual(shell.callsOf("login_desktop_offline"), [
      { email: "ada@example.com", password: "secret-1", forceLogin: null },
    ]);
    const order = shell.calls
      .slice(from)
      // The layout's re-seed of the native user runs beside the sign-in; it is not part of it.
      .filter((c) => !(c.cmd === "set_login_status" && "userId" in (c.args.user ?? {})))
      .filter((c) => !BESIDE_SIGN_IN.includes(c.cmd))
      .map((c) => (c.cmd === "plugin:store|set" || c.cmd === "plugin:store|delete" ? `${c.cmd}:${c.args.key}` : c.cmd))
      .filter((c) => !["test_network_status", "plugin:store|load", "plugin:store|get"].includes(c));
    const expected = [
      // The other account's session ends before the new login.
      "get_desktop_auth_status",
      "logout_desktop",
      "login_desktop_offline",
      "set_access_token",
      "debug_token_status",
      "plugin:store|set:accessToken",
      "plugin:store|set:expiresIn",
      "plugin:store|set:tokenType",
      "plugin:store|set:user",
      "plugin:store|set:expiry",
      "plugin:store|delete:explicit_logout",
      "plugin:store|save",
      "set_login_status",
      "get_sync_stats",
    ];
    assert.deepEqual(order.slice(0, expected.length), expected, order.join("\n"));
    assert.deepEqual(shell.callsOf("set_login_status")[0].todayTotalFromApi, 125);
    assert.equal(shell.store.has("explicit_logout"), false);
    assert.equal(shell.store.get("tokenType"), "Bearer");

    const [saved] = shell.callsOf("save_settings");
    assert.equal(saved.shiftLength, 28800);
    assert.equal(saved.screenshotFrequency, 5);
    assert.deepEqual(shell.callsOf("save_me_cache")[0], { userId: 42, jsonData: JSON.stringify(ME) });
    const heartbeat = api.requests.find((r) => r.path === "/logs/attendance/heartbeat");
    assert.deepEqual(heartbeat.body, { trackedSeconds: 3600 });
    assert.equal(heartbeat.headers.authorization, "Bearer access-1");
    assert.equal(api.requests.find((r) => r.path === "/me").headers.authorization, "Bearer access-1");

    const local = await page.evaluate(() => ({
      token: localStorage.getItem("token"),
      expiresAt: localStorage.getItem("tokenExpiresAt"),
      settings: JSON.parse(localStorage.getItem("userSettings")),
    }));
    assert.equal(local.token, "access-1");
    assert.equal(Number(local.expiresAt), shell.store.get("expiry"));
    assert.equal(local.settings.shift_length, 480);
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});

test("an offline sign-in skips the account check, services, settings and heartbeat", async () => {
  const { page, shell, api, errors, close } = await openSignIn({
    login_desktop_offline: { ok: { ...session({ mode: "offline", expiresIn: 0 }) } },
    test_network_status: { ok: { is_online: false, api_reachable: false, response_time_ms: null, error: "offline" } },
  });
  try {
    const from = shell.calls.length;
    await fill(page, "ada@example.com", "secret-1");
    await page.getByText("Hope you have an awesome day ahead!").waitFor();
    await until(() => shell.callsOf("set_login_status").length > 0, "set_login_status");
    await page.waitForTimeout(1200);
    const after = shell.calls.slice(from).map((c) => c.cmd);
    for (const cmd of ["get_desktop_auth_status", "get_sync_stats", "save_settings", "get_today_total_time"]) {
      assert.ok(!after.includes(cmd), cmd);
    }
    assert.equal(api.requests.length, 0);
    assert.equal(await page.evaluate(() => localStorage.getItem("tokenExpiresAt")), null);
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});

test("refusals show their messages; a short password never reaches the native side", async () => {
  // Start-up finds no session; later the native side holds this same account's session.
  let statusCalls = 0;
  const { page, shell, errors, close } = await openSignIn({
    get_desktop_auth_status: () =>
      ++statusCalls === 1 ? { ok: { success: false } } : { ok: { ...session(), user: { ...USER, email: "ADA@example.com" } } },
    login_desktop_offline: (args) =>
      args.password === "wrong-one"
        ? { err: "Login failed (401 Unauthorized): invalid credentials" }
        : args.password === "no-keyring"
          ? {
              err:
                "Failed to save tokens: Failed to save access token: Couldn't access platform secure storage: " +
                "The name org.freedesktop.secrets was not provided by any .service files",
            }
          : { err: "ACTIVE_SESSION:Work laptop|5 minutes ago|true" },
  });
  try {
    await fill(page, "ada@example.com", "12345");
    await page.getByText("Password must be at least 6 characters long").waitFor();
    assert.deepEqual(shell.callsOf("login_desktop_offline"), []);

    await fill(page, "ada@example.com", "wrong-one");
    await page.getByText("Incorrect email or password. Please try again.").waitFor();
    // Typing clears the message.
    await page.getByLabel("Password", { exact: true }).fill("secret-1");
    assert.equal(await page.getByText("Incorrect email or password. Please try again.").count(), 0);

    // No keyring on the desktop: the message names the cause.
    await fill(page, "ada@example.com", "no-keyring");
    await page
      .getByText("No keyring service is running: Vantrell keeps your sign-in in the desktop keyring (Secret Service)")
      .waitFor();
    await page.getByLabel("Password", { exact: true }).fill("secret-1");

    await page.getByRole("button", { name: "Sign in" }).click();
    await page.getByText("Already signed in elsewhere").waitFor();
    await page.getByText("Your account is active on Work laptop, last seen 5 minutes ago.").waitFor();
    await page.getByText("tracking active").waitFor();
    await page.getByRole("button", { name: "Got it" }).click();
    await page.getByText("Already signed in elsewhere").waitFor({ state: "detached" });
    assert.equal(await page.evaluate(() => location.pathname), "/signin");
    assert.equal(shell.callsOf("login_desktop_offline").every((a) => a.forceLogin === null), true);
    // The same account (in any case) is not logged out before a new attempt.
    assert.ok(statusCalls > 1);
    assert.deepEqual(shell.callsOf("logout_desktop"), []);
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});

test("a password reset keeps its step and countdown across a reload and ends at the sign-in page", async () => {
  const { page, api, errors, close } = await openSignIn(
    {},
    {
      api: {
        "POST /auth/forgot-password": { status: 200, body: { message: "sent" } },
        "POST /auth/reset-password": (request) =>
          request.body.otp === "123456"
            ? { status: 200, body: { ok: true } }
            : { status: 400, body: { message: "Invalid or expired OTP" } },
      },
    },
  );
  try {
    await page.clock.install();
    await page.getByText("Forgot Password?").click();
    await page.getByText("Send OTP", { exact: true }).first().waitFor();
    await page.getByLabel("Email Address").fill("ada@example");
    await page.getByRole("button", { name: "Send OTP" }).click();
    await page.getByText("Please enter a valid email").waitFor();
    assert.equal(api.requests.length, 0);

    await page.getByLabel("Email Address").fill("ada@example.com");
    await page.getByRole("button", { name: "Send OTP" }).click();
    await page.getByText("Enter the OTP and choose a new password.").waitFor();
    assert.deepEqual(api.requests[0].body, { email: "ada@example.com" });
    assert.equal(api.requests[0].headers.authorization, undefined);
    await page.getByRole("button", { name: "Resend OTP in 5:00" }).waitFor();

    await page.clock.fastForward(100_000);
    await page.reload();
    // The page's clock runs on while it reloads; on a loaded machine that can take seconds.
    await page.getByRole("button", { name: /^Resend OTP in 3:(20|1\d)$/ }).waitFor();
    assert.equal(await page.getByRole("button", { name: /Resend OTP/ }).isDisabled(), true);

    await page.getByLabel("OTP", { exact: true }).fill("654321");
    await page.getByLabel("New Password", { exact: true }).fill("Abcdef1!");
    await page.getByLabel("Confirm Password", { exact: true }).fill("Abcdef1?");
    await page.getByRole("button", { name: "Reset Password" }).click();
    await page.getByText("Passwords do not match").waitFor();
    await page.getByLabel("Confirm Password", { exact: true }).fill("Abcdef1!");
    await page.getByRole("button", { name: "Reset Password" }).click();
    await page.getByText("Invalid or expired OTP").waitFor();

    await page.getByLabel("OTP", { exact: true }).fill("123456");
    await page.getByRole("button", { name: "Reset Password" }).click();
    await page.getByText("Password Changed").waitFor();
    const reset = api.requests.at(-1);
    assert.deepEqual(reset.body, { email: "ada@example.com", otp: "123456", newPassword: "Abcdef1!" });
    assert.deepEqual(
      await page.evaluate(() => ["fpStep", "fpEmail", "fpOtpSentAt"].map((k) => localStorage.getItem(k))),
      [null, null, null],
    );
    await page.getByRole("button", { name: "Go to Login" }).click();
    await page.getByText("Welcome Back").waitFor();
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});
