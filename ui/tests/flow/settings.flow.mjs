import assert from "node:assert/strict";
import { test } from "node:test";

import { HEARTBEAT_OK, assertClean, fireDbReady, quietShell, session } from "./fixtures.mjs";
import { flowSetup, openPage, until } from "./harness.mjs";

const env = flowSetup();

const PROFILE = {
  employeeName: "Ada Lovelace",
  employeeEmail: "ada@example.com",
  timezone: "Europe-GB-GMT0-44",
  weeklyOff: ["SATURDAY", "SUNDAY"],
  organisationName: "Analytical Engines",
  role: { name: "manager" },
  blurScreenshot: true,
  editTimeAccess: false,
  approveManualTime: "BETWEEN_15_30_MIN",
  callTimeoutDisplay: "5 minutes",
};

test("settings: profile saved to the service, switches and reminder stored, autostart and updates through the shell", async () => {
  let autostart = false;
  const { page, shell, api, errors, close } = await openPage(
    env.browser,
    quietShell({
      get_desktop_auth_status: { ok: session() },
      save_me_cache: { ok: "saved" },
      get_app_version: { ok: "1.0.8" },
      is_autostart_enabled: () => ({ ok: autostart }),
      enable_autostart: () => ((autostart = true), { ok: null }),
      disable_autostart: () => ((autostart = false), { ok: null }),
      check_for_updates: { ok: { available: false } },
      download_and_install_update: { ok: null },
    }),
    {
      api: {
        ...HEARTBEAT_OK,
        "GET /me": { status: 200, body: PROFILE },
        "PATCH /me": { status: 200, body: { ok: true } },
      },
    },
  );
  try {
    await page.addInitScript(() =>
      localStorage.setItem(
        "timeTrackReminderSettings",
        JSON.stringify({ enabled: false, days: ["1", "2", "4"], from: "09:00", to: "18:00", idleMins: 10 }),
      ),
    );
    await page.goto(`${env.site.origin}/index.html`);
    await fireDbReady(page, shell);
    await page.getByText("Hope you have an awesome day ahead!").waitFor();
    await page.getByRole("button", { name: "Settings", exact: true }).click();

    // Profile and preferences from /me.
    const name = page.getByLabel("Name");
    await page.waitForFunction(() => document.querySelector("input[placeholder='Jane Doe']")?.value === "Ada Lovelace");
    await page.getByText("Manager at Analytical Engines").waitFor();
    assert.equal(await page.getByTestId("pref-Manual Time Approval").textContent(), "BETWEEN 15 TO 30 MIN");
    assert.equal(await page.getByTestId("pref-Blur Screenshots").textContent(), "Enabled");
    assert.equal(await page.getByRole("button", { name: "Timezone" }).textContent(), "🇬🇧GB GMT+0");
    const save = page.getByRole("button", { name: "Save Changes" });
    assert.equal(await save.isDisabled(), true);
    await name.fill("Ada King");
    await name.fill("Ada Lovelace");
    assert.equal(await save.isDisabled(), true);
    await name.fill("Ada King");
    await page.getByRole("button", { name: "Timezone" }).click();
    await page.getByPlaceholder("Search timezone...").fill("ind");
    await page.getByRole("option", { name: /India/ }).click();
    await save.click();
    await until(() => api.requests.some((r) => r.method === "PATCH"), "the profile save");
    assert.deepEqual(api.requests.find((r) => r.method === "PATCH").body, { employeeName: "Ada King", timezone: "Asia-IN-GMT530-11" });
    await page.waitForFunction(() => [...document.querySelectorAll("button")].find((b) => b.textContent === "Save Changes")?.disabled);

    // Launch at sign-in goes through the shell; auto-start follows it.
    const launch = page.getByRole("switch", { name: "Launch at sign-in" });
    const autoStart = page.getByRole("switch", { name: "Auto-start Tracking Each Day" });
    await page.waitForFunction(() => !document.querySelector("[aria-label='Launch at sign-in']").disabled);
    assert.equal(await autoStart.isDisabled(), true);
    await launch.click();
    await page.waitForFunction(() => document.querySelector("[aria-label='Launch at sign-in']").getAttribute("aria-checked") === "true");
    assert.equal(autostart, true);
    await autoStart.click();
    await page.getByRole("switch", { name: "Notify When Tracking Starts" }).click();
    const stored = () =>
      page.evaluate(() => ({
        launch: localStorage.getItem("launchAtSignin_42"),
        autoStart: localStorage.getItem("autoStartTracking_42"),
        notify: localStorage.getItem("notifyWhenTrackingStarts_42"),
        reminder: JSON.parse(localStorage.getItem("timeTrackReminderSettings")),
      }));
    assert.deepEqual((({ launch, autoStart, notify }) => ({ launch, autoStart, notify }))(await stored()), {
      launch: "true",
      autoStart: "true",
      notify: "true",
    });
    await launch.click();
    await page.waitForFunction(() => document.querySelector("[aria-label='Launch at sign-in']").getAttribute("aria-checked") === "false");
    assert.equal(autostart, false);
    assert.equal((await stored()).autoStart, "false");

    // Reminder: weekly-off days taken out, Wednesday added back; every change stored whole.
    await page.getByRole("switch", { name: "Remind me to track time" }).click();
    await page.getByRole("button", { name: "More minutes" }).click();
    await page.getByRole("button", { name: "From later" }).click();
    assert.deepEqual((await stored()).reminder, {
      enabled: true,
      days: ["1", "2", "4", "3"],
      from: "09:15",
      to: "18:00",
      idleMins: 15,
    });
    assert.equal(await page.getByRole("button", { name: "SAT" }).isDisabled(), true);

    // Updates: version, check, download progress by percentage, installed.
    await page.getByTestId("current-version").getByText("1.0.8").waitFor();
    await page.getByRole("button", { name: "Check for Updates" }).click();
    await page.getByText("You're running the latest version!").waitFor();
    shell.answers.check_for_updates = { ok: { available: true, latest_version: "1.1.0", release_notes: "Faster\nSmaller" } };
    await page.getByRole("button", { name: "Check for Updates" }).click();
    await page.getByText("New version 1.1.0 available!").waitFor();
    await page.getByRole("button", { name: "Download & Install" }).click();
    await page.evaluate(() => window.__vlEmit("update-download-progress", { downloaded: 424, total: 1000, percentage: 42.4 }));
    await page.getByTestId("download-progress").getByText("42%").waitFor();
    await page.evaluate(() => window.__vlEmit("update-installed", null));
    await page.getByText("Update installed! Please restart the application.").waitFor();
    assert.equal(shell.callsOf("download_and_install_update").length, 1);
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});
