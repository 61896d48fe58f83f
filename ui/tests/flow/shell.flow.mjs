import assert from "node:assert/strict";
import { test } from "node:test";

import { HEARTBEAT_OK, ONLINE, assertClean, fireDbReady, quietShell, session } from "./fixtures.mjs";
import { flowSetup, openPage, until } from "./harness.mjs";

const env = flowSetup();

// A page whose start-up restores the native session; `clock` installs a controllable clock.
async function openSignedIn(answers = {}, options = {}) {
  const { clock = false, ...rest } = options;
  const opened = await openPage(
    env.browser,
    quietShell({ get_desktop_auth_status: { ok: session() }, ...answers }),
    { api: HEARTBEAT_OK, ...rest },
  );
  if (clock) await opened.page.clock.install();
  await opened.page.goto(`${env.site.origin}/index.html`);
  await fireDbReady(opened.page, opened.shell);
  await opened.page.getByText("Hope you have an awesome day ahead!").waitFor();
  return opened;
}

test("a native session is restored into every layer, the native side and the layout", async () => {
  const before = Date.now();
  const { page, shell, api, errors, close } = await openSignedIn();
  try {
    assert.equal(await page.evaluate(() => location.pathname), "/");
    assert.equal(shell.store.get("accessToken"), "access-1");
    // The refresh token stays with the native side.
    assert.equal(shell.store.has("refreshToken"), false);
    const expiry = shell.store.get("expiry");
    assert.ok(expiry >= before + 86400000 && expiry <= Date.now() + 86400000, String(expiry));
    assert.equal(shell.store.get("user").userName, "Ada Lovelace");
    assert.ok(shell.saves >= 1);

    const local = await page.evaluate(() => ({
      token: localStorage.getItem("token"),
      expiresAt: localStorage.getItem("tokenExpiresAt"),
      authData: JSON.parse(localStorage.getItem("authData")),
    }));
    assert.equal(local.token, "access-1");
    assert.equal(Number(local.expiresAt), expiry);
    assert.deepEqual(local.authData, {
      token: "access-1",
      userId: 42,
      userName: "Ada Lovelace",
      userEmail: "ada@example.com",
      userTimezone: "Europe/London",
      organisation: "Analytical Engines",
      organisationId: "7",
      accessLevel: "employee",
      organisationSettings: { colorPalette: { productive: "#09B66C" } },
    });

    const [login] = shell.callsOf("set_login_status");
    assert.deepEqual(login, {
      value: true,
      user: {
        id: "42",
        user_id: 42,
        full_name: "Ada Lovelace",
        email: "ada@example.com",
        user_timezone: "Europe/London",
        access_level: "employee",
        organisation: "Analytical Engines",
        organisation_id: 7,
        organization_settings: { colorPalette: { productive: "#09B66C" } },
        access_token: "access-1",
      },
    });
    assert.deepEqual(shell.callsOf("set_access_token"), [{ accessToken: "access-1" }]);

    // The initial heartbeat carries today's native total and the bearer token.
    await until(() => api.requests.length > 0, "the initial heartbeat");
    assert.equal(api.requests[0].path, "/logs/attendance/heartbeat");
    assert.deepEqual(api.requests[0].body, { trackedSeconds: 3600 });
    assert.equal(api.requests[0].headers.authorization, "Bearer access-1");

    // Layout: greeting with the name, initials, the expanded sidebar remembered on reload.
    await page.getByText("Ada Lovelace").first().waitFor();
    assert.equal((await page.getByLabel("User menu").textContent()).trim(), "AL");
    assert.equal(await page.locator("aside").getAttribute("data-expanded"), "true");
    await page.getByLabel("Collapse").click();
    assert.equal(await page.evaluate(() => localStorage.getItem("sidebarState")), "false");
    const from = shell.calls.length;
    await page.reload();
    await fireDbReady(page, shell, from);
    await page.locator('aside[data-expanded="false"]').waitFor();
    await page.getByLabel("Analytics").click();
    await page.waitForFunction(() => location.pathname === "/analytics");
    await page.locator("header h1", { hasText: "Analytics" }).waitFor();
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});

test("Sign out clears the session, reloads at /signin and a restart stays signed out", async () => {
  const { page, shell, errors, close } = await openSignedIn();
  try {
    await page.evaluate(() => {
      localStorage.setItem("userSettings", "{}");
      localStorage.setItem("lastRoute", "/help");
      localStorage.setItem("ui-ui-theme", "light");
    });
    const from = shell.calls.length;
    await page.getByLabel("User menu").click();
    await page.getByText("Sign out").click();
    // The document loads again at /signin and starts up anew.
    await until(
      () => shell.calls.slice(from).some((c) => c.cmd === "start_background_auto_sync"),
      "the start-up after the reload",
    );
    await page.waitForFunction(() => location.pathname === "/signin");

    const after = shell.calls.slice(from).map((c) => c.cmd);
    const order = ["stop_tracking_users_activity", "clear_access_token", "set_login_status"];
    assert.deepEqual(
      after.filter((c) => order.includes(c)).slice(0, 3),
      order,
      after.join(", "),
    );
    assert.deepEqual(
      shell.calls.slice(from).find((c) => c.cmd === "set_login_status").args,
      { value: false, user: null },
    );
    assert.equal(shell.store.get("explicit_logout"), true);
    for (const key of ["accessToken", "refreshToken", "expiry", "user"]) {
      assert.equal(shell.store.has(key), false, key);
    }
    const left = await page.evaluate(() => Object.keys(localStorage).sort());
    assert.deepEqual(left, ["ui-ui-theme"]);

    // A restart: the native side still holds a session, the flag keeps the page signed out.
    const restart = shell.calls.length;
    await page.reload();
    await page.waitForFunction(() =>
      window.__shellCalls.some((c) => c.cmd === "start_background_auto_sync"),
    );
    assert.equal(await page.evaluate(() => location.pathname), "/signin");
    assert.ok(!shell.calls.slice(restart).some((c) => c.cmd === "get_desktop_auth_status"));
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});

test("a session ended on another device logs out within one poll", async () => {
  let ended = false;
  const { page, shell, errors, close } = await openSignedIn(
    { check_force_logout: () => ({ ok: ended }) },
    { clock: true },
  );
  try {
    await page.clock.fastForward(31_000);
    await until(() => shell.calls.some((c) => c.cmd === "check_force_logout"), "the first poll");
    assert.equal(await page.evaluate(() => location.pathname), "/");

    ended = true;
    await page.clock.fastForward(30_000);
    await page.waitForFunction(() => location.pathname === "/signin");
    await page.getByText("Your session was ended because you logged in from another device.").waitFor();
    assert.equal(shell.callsOf("logout_desktop").length, 1);
    // The same clean-up as Sign out, whatever logout_desktop answered.
    assert.ok(shell.calls.some((c) => c.cmd === "stop_tracking_users_activity"));
    assert.equal(shell.store.has("accessToken"), false);
    assert.equal(await page.evaluate(() => localStorage.getItem("authData")), null);
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});

test("the layout follows the network: server down, then offline after two failed checks", async () => {
  let status = { ...ONLINE, api_reachable: false, error: "Connection refused" };
  const { page, errors, close } = await openSignedIn(
    { test_network_status: () => ({ ok: status }) },
    { clock: true },
  );
  try {
    await page.getByText("Sync paused").waitFor();
    await page.getByLabel("Analytics").hover();
    await page.getByRole("tooltip").getByText("Not available - server unreachable").waitFor();
    await page.getByLabel("Analytics").click({ force: true });
    await page.waitForTimeout(100);
    assert.equal(await page.evaluate(() => location.pathname), "/");

    status = { ...status, is_online: false };
    await page.clock.fastForward(30_000);
    // One failed check is not enough.
    await page.waitForTimeout(200);
    assert.equal(await page.getByText("Connection Lost").count(), 0);
    await page.clock.fastForward(30_000);
    await page.getByText("Connection Lost").waitFor();
    await page.getByText("Continue Offline").click();
    await page.getByLabel("My Requests").hover();
    await page.getByRole("tooltip").getByText("Not available offline").waitFor();
    await page.getByLabel("Settings").click();
    await page.waitForFunction(() => location.pathname === "/settings");
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});

test("closing the main window asks what to do; the countdown window never asks", async () => {
  let trackingStatus = "paused";
  const { page, shell, errors, close } = await openSignedIn({
    get_tracking_status: () => ({ ok: { status: trackingStatus } }),
  });
  try {
    await page.evaluate(() => window.__vlEmit("window-close-requested", null));
    await page.getByText("Close Vantrell?").waitFor();
    await page.keyboard.press("Escape");
    await page.mouse.click(5, 5);
    await page.getByText("Close Vantrell?").waitFor();
    await page.getByText("Keep Running in Background").click();
    await until(() => shell.callsOf("minimize_to_tray").length === 1, "minimize_to_tray");
    await page.getByText("Close Vantrell?").waitFor({ state: "detached" });

    trackingStatus = "active";
    await page.evaluate(() => window.__vlEmit("window-close-requested", null));
    await page.getByText("Active tracking session").waitFor();
    await page.getByText("Stop Tracking & Exit").click();
    await until(() => shell.callsOf("quit_app").length === 1, "quit_app");
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }

  const countdown = await openPage(env.browser, quietShell(), { label: "countdown" });
  try {
    await countdown.page.goto(`${env.site.origin}/index.html`);
    // The countdown window arrives at the sign-in page first and is sent on at once.
    await countdown.page.waitForFunction(() => location.pathname === "/countdown");
    assert.equal(await countdown.page.getByText("Welcome Back").count(), 0);
    assert.ok(!countdown.shell.calls.some((c) => c.cmd === "get_desktop_auth_status"));
    await countdown.page.evaluate(() => window.__vlEmit("window-close-requested", null));
    await countdown.page.waitForTimeout(300);
    assert.equal(await countdown.page.getByText("Close Vantrell?").count(), 0);
    assert.equal(countdown.shell.callsOf("get_tracking_status").length, 0);
    await assertClean(assert, countdown.page, countdown.errors);
  } finally {
    await countdown.close();
  }
});

test("an available update and an installed one show their toasts", async () => {
  const { page, shell, errors, close } = await openSignedIn(
    {
      check_for_updates: { ok: { available: true, current_version: "1.0.8", latest_version: "1.1.0" } },
      restart_app: { err: "Command restart_app not found" },
    },
    { clock: true },
  );
  try {
    await page.clock.fastForward(3_000);
    await page.getByText("New version 1.1.0 available! Go to Settings > Update to install.").waitFor();
    assert.equal(shell.callsOf("check_for_updates").length, 1);

    await page.evaluate(() => window.__vlEmit("update-installed", null));
    await page.getByText("Update installed successfully! Restart the app to apply changes.").waitFor();
    await page.getByRole("button", { name: "Restart Now" }).click();
    await page.getByText("Please restart the app manually").waitFor();
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});

test("a break that ended while closed is notified through the shell, only with permission", async () => {
  for (const granted of [true, false]) {
    // The native side closes the expired break on the first check; later checks find none.
    let checks = 0;
    const expired = {
      check_break_on_startup: () => ({
        ok: (checks += 1) === 1 ? { status: "expired", break_type: "Lunch" } : { status: "none" },
      }),
    };
    const { page, shell, console, errors, close } = await openSignedIn(expired, {
      notificationsGranted: granted,
    });
    try {
      const line = "⏰ AppInitializer: Break expired while closed — Lunch";
      await until(() => console.includes(line), line);
      assert.deepEqual(
        shell.notifications,
        granted ? [{ title: "⏰ Break Ended", body: "Your Lunch break ended while the app was closed." }] : [],
      );
      if (!granted) {
        assert.ok(shell.callsOf("plugin:notification|request_permission").length >= 1);
        assert.ok(console.some((l) => l.startsWith("sendAppNotification: OS permission not granted")));
      }
      await assertClean(assert, page, errors);
    } finally {
      await close();
    }
  }
});
