import assert from "node:assert/strict";
import { test } from "node:test";

import { HEARTBEAT_OK, ME, assertClean, fireDbReady, quietShell, session } from "./fixtures.mjs";
import { flowSetup, openPage, openWindows, until } from "./harness.mjs";

const env = flowSetup();

const PROJECTS = {
  projects: [
    { id: 3, projectName: "Engine", isArchived: false, tasks: [{ id: 7, taskName: "Write docs", timeSpent: 125 }] },
    { id: 4, projectName: "Old", isArchived: true, tasks: [{ id: 8, taskName: "Archive", timeSpent: 0 }] },
  ],
};

const API = {
  ...HEARTBEAT_OK,
  "GET /me": { status: 200, body: ME },
  "GET /organisation/projects/currentUser": { status: 200, body: PROJECTS },
  "GET /organisation/breaks/currentUser": { status: 200, body: { activeBreaks: [{ name: "Lunch", breakLength: 30 }] } },
};

// The native tracking commands over one tracking flag, as the native side keeps it.
function nativeTracking(active) {
  const native = { active, paused: false };
  const ok = (value = null) => ({ ok: value });
  return {
    native,
    answers: {
      get_desktop_auth_status: ok(session()),
      save_settings: ok("Settings saved successfully"),
      save_me_cache: ok("saved"),
      save_projects_cache: ok("saved"),
      save_breaks_cache: ok("saved"),
      get_system_boot_time: ok(1700000000),
      get_live_today_total: ok({ total_seconds: 3600, break_seconds: 0 }),
      get_break_status: ok({ on_break: false }),
      get_tracking_status: () => ok({ ...native }),
      save_current_session_time: ok(),
      save_project: ok(),
      save_task: ok(),
      start_tracking_users_activity: () => ((native.active = true), ok()),
      pause_tracking_users_activity: () => ((native.paused = true), ok()),
      resume_tracking_users_activity: () => ((native.paused = false), ok()),
      stop_tracking_users_activity: () => ((native.active = false), (native.paused = false), ok()),
      hide_countdown: ok(),
    },
  };
}

// What an earlier sign-in left in local storage: the organisation's settings.
const SETTINGS = { shift_length: 480, callTimeout: true, timeout: 5, screenshotFrequency: 5 };
const seedSettings = (page) =>
  page.addInitScript((settings) => {
    if (!localStorage.getItem("userSettings")) localStorage.setItem("userSettings", JSON.stringify(settings));
  }, SETTINGS);

const card = (page) => page.getByTestId("tracker-card");
const cardStatus = (page, status) =>
  page.waitForSelector(`[data-testid="tracker-card"][data-status="${status}"]`);

test("a task picked on the Tracking page starts, pauses, resumes and stops in order", async () => {
  const { native, answers } = nativeTracking(false);
  const { page, shell, errors, close } = await openPage(env.browser, quietShell(answers), { api: API });
  try {
    await seedSettings(page);
    await page.goto(`${env.site.origin}/index.html`);
    await fireDbReady(page, shell);
    await cardStatus(page, "notTracking");
    await page.getByText("No recent tracking").waitFor();
    assert.equal(await page.getByTestId("clock").getAttribute("aria-label"), "01:00:00");
    await page.getByText("/ 8h").waitFor();

    // Archived projects list after the others and give no assigned tasks.
    await page.getByRole("row", { name: /Write docs/ }).getByRole("button", { name: "Select" }).click();
    await page.getByTestId("assigned-tasks").getByRole("button", { name: "Selected" }).waitFor();
    assert.equal(await page.getByTestId("assigned-tasks").getByText("Archive").count(), 0);

    const from = shell.calls.length;
    const tracked = () =>
      shell.calls
        .slice(from)
        .map((c) => c.cmd)
        .filter((c) => /_tracking_users_activity$|^save_(project|task|current_session_time)$/.test(c));

    await card(page).getByRole("button", { name: "Start Tracking" }).click();
    await cardStatus(page, "started");
    await page.getByText("TRACKING STARTED").waitFor();
    assert.equal(native.active, true);
    assert.deepEqual(shell.callsOf("save_project"), [{ id: 3, name: "Engine" }]);
    assert.deepEqual(shell.callsOf("save_task"), [{ id: 7, name: "Write docs" }]);

    // The clock moves on from the native total.
    await page.waitForFunction(
      () => document.querySelector('[data-testid="clock"]').getAttribute("aria-label") !== "01:00:00",
    );
    // Its box is fixed (and paints nothing outside it): every digit and label lies inside.
    const outside = await page.getByTestId("clock").evaluate((clock) => {
      const box = clock.getBoundingClientRect();
      return [...clock.querySelectorAll("span")]
        .filter((span) => {
          const r = span.getBoundingClientRect();
          return r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5;
        })
        .map((span) => span.textContent);
    });
    assert.deepEqual(outside, []);

    await card(page).getByRole("button", { name: "Pause Tracking" }).click();
    await cardStatus(page, "paused");
    await card(page).getByRole("button", { name: "Start Tracking" }).click();
    await cardStatus(page, "started");
    await card(page).getByRole("button", { name: "Stop Tracking" }).click();
    await cardStatus(page, "notTracking");
    await page.getByTestId("status-tag").getByText("JUST NOW").waitFor();

    // Saves of the always-mounted clock may come between; the card's own order holds.
    const order = tracked().filter((c, i, all) => !(c === "save_current_session_time" && all[i - 1] === c));
    const at = (cmd) => order.indexOf(cmd);
    assert.deepEqual(order.slice(0, 3), ["save_project", "save_task", "start_tracking_users_activity"], order.join());
    assert.equal(order[at("pause_tracking_users_activity") - 1], "save_current_session_time", order.join());
    assert.ok(at("resume_tracking_users_activity") > at("pause_tracking_users_activity"), order.join());
    assert.equal(order[at("stop_tracking_users_activity") - 1], "save_current_session_time", order.join());
    assert.ok(at("stop_tracking_users_activity") > at("resume_tracking_users_activity"), order.join());

    const recent = await page.evaluate(() => JSON.parse(localStorage.getItem("recentSessions_42")));
    assert.equal(recent.length, 1);
    assert.equal(recent[0].taskName, "Write docs");
    await page.getByTestId("recent-sessions").getByText("Write docs").waitFor();
    assert.ok(Number(await page.evaluate(() => localStorage.getItem("lastTrackedOn_42"))) > 0);
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});

// The main window tracking, then the countdown window on its page, listening.
async function startBothWindows(app) {
  const { main, countdown } = app.windows;
  // Only the main window's storage is seeded; the countdown window reads the same.
  await seedSettings(main.page);
  await main.page.goto(`${env.site.origin}/index.html`);
  await fireDbReady(main.page, app.shell);
  await cardStatus(main.page, "started");

  await countdown.page.goto(`${env.site.origin}/index.html`);
  await countdown.page.waitForFunction(() => location.pathname === "/countdown");
  // The page listens once it has made its window transparent; earlier events are lost to it.
  await countdown.page.waitForFunction(() => document.body.style.background === "transparent");
}

test("the countdown window stops tracking in the main window through the shared storage", async () => {
  const { native, answers } = nativeTracking(true);
  const app = await openWindows(env.browser, quietShell(answers), { api: API });
  const { main, countdown } = app.windows;
  try {
    await startBothWindows(app);

    // Dismissed: nothing stops, the window hides.
    await countdown.page.evaluate(() => window.__vlEmit("start-countdown", 60));
    await countdown.page.getByText("You've been idle for the past 4 minutes; tracking will auto-stop now").waitFor();
    await countdown.page.getByText("01:00").waitFor();
    // A second request while one runs is ignored.
    await countdown.page.evaluate(() => window.__vlEmit("start-countdown", 60));
    await until(
      () => countdown.console.includes("⏰ Countdown already active — ignoring duplicate start"),
      "the duplicate warning",
    );
    await countdown.page.getByRole("button", { name: "Dismiss countdown" }).click();
    await until(() => app.shell.callsOf("hide_countdown").length === 1, "hide_countdown");
    assert.equal(native.active, true);
    assert.equal(await countdown.page.getByText("DISMISS").count(), 0);

    // A payload that is no positive number shows nothing.
    for (const payload of [0, -5, "60"]) await countdown.page.evaluate((p) => window.__vlEmit("start-countdown", p), payload);

    // Run to zero: the countdown window stops tracking and tells the main window.
    await countdown.page.evaluate(() => window.__vlEmit("start-countdown", 2));
    await countdown.page.getByText("00:02").waitFor();
    await cardStatus(main.page, "notTracking");
    assert.equal(native.active, false);
    const stops = app.shell.calls.filter((c) => c.cmd === "stop_tracking_users_activity").map((c) => c.window);
    assert.ok(stops.includes("countdown") && stops.includes("main"), stops.join());
    await until(() => app.shell.callsOf("hide_countdown").length === 2, "the window hidden");
    assert.equal(await countdown.page.getByText("DISMISS").count(), 0);

    // With tracking stopped, a new request aborts in its checks.
    await countdown.page.evaluate(() => window.__vlEmit("start-countdown", 60));
    await until(() => countdown.console.includes("⏭️ Countdown aborted: Tracking not active"), "the abort");
    await assertClean(assert, main.page, main.errors);
    await assertClean(assert, countdown.page, countdown.errors);
  } finally {
    await app.close();
  }
});

test("the countdown window's hourly token check signs nobody in: it stays a countdown", async () => {
  const { answers } = nativeTracking(true);
  // A token with less than a day left: the hourly check refreshes it, in the main window only.
  const app = await openWindows(
    env.browser,
    quietShell({
      ...answers,
      get_desktop_auth_status: { ok: session({ expiresIn: 3600 }) },
      refresh_desktop_tokens: { ok: session({ token: "access-2" }) },
    }),
    { api: API },
  );
  const { main, countdown } = app.windows;
  try {
    for (const { page } of [main, countdown]) await page.clock.install();
    await startBothWindows(app);

    // An hour later both windows' hourly timers are due; the main window's refresh ends with
    // the new token handed to the native side.
    await Promise.all([main, countdown].map(({ page }) => page.clock.fastForward("01:00:01")));
    const refreshed = () =>
      app.shell.calls.some((c) => c.cmd === "set_access_token" && c.args.accessToken === "access-2");
    await until(refreshed, "the main window's refresh");
    const countdownCalls = () => app.shell.calls.filter((c) => c.window === "countdown").map((c) => c.cmd);
    for (const cmd of ["get_desktop_auth_status", "refresh_desktop_tokens", "set_login_status", "check_force_logout"]) {
      assert.ok(!countdownCalls().includes(cmd), `${cmd} in ${countdownCalls().join()}`);
    }

    // Still the countdown, still listening.
    assert.equal(await countdown.page.evaluate(() => location.pathname), "/countdown");
    await countdown.page.evaluate(() => window.__vlEmit("start-countdown", 60));
    await countdown.page.getByText("You've been idle for the past 4 minutes; tracking will auto-stop now").waitFor();
    await countdown.page.getByRole("button", { name: "Dismiss countdown" }).click();
    await until(() => app.shell.callsOf("hide_countdown").length === 1, "hide_countdown");
    await assertClean(assert, countdown.page, countdown.errors);
  } finally {
    await app.close();
  }
});
