import assert from "node:assert/strict";
import { test } from "node:test";

import { HEARTBEAT_OK, assertClean, fireDbReady, quietShell, session } from "./fixtures.mjs";
import { flowSetup, openPage, until } from "./harness.mjs";

const env = flowSetup();

async function openSignedInAt(name, api, answers = {}) {
  const opened = await openPage(env.browser, quietShell({ get_desktop_auth_status: { ok: session() }, ...answers }), {
    api: { ...HEARTBEAT_OK, ...api },
  });
  // The scripts the page loads, by file name.
  opened.scripts = [];
  opened.page.on("request", (r) => r.url().endsWith(".js") && opened.scripts.push(new URL(r.url()).pathname.split("/").pop()));
  await opened.page.goto(`${env.site.origin}/index.html`);
  await fireDbReady(opened.page, opened.shell);
  await opened.page.getByText("Hope you have an awesome day ahead!").waitFor();
  await opened.page.getByRole("button", { name, exact: true }).click();
  return opened;
}

const localIso = (daysBack) => {
  const at = new Date();
  at.setDate(at.getDate() - daysBack);
  return `${at.getFullYear()}-${String(at.getMonth() + 1).padStart(2, "0")}-${String(at.getDate()).padStart(2, "0")}`;
};

const DASHBOARD = {
  data: {
    overview: {
      overview: { totalTimeTracked: 3661, totalIdleMinutes: 4, totalIdleSeconds: 30, totalBreakTime: 600, totalManuallyAddedTime: 0 },
      projectContributed: Array.from({ length: 7 }, (_, i) => ({ projectName: `Project ${i + 1}`, totalSeconds: 600 })),
    },
    performance: {
      overview: { averageShiftWorked: 7.5, averageActivityTime: 0, averageProductiveTime: 0, averageUnusualActivity: 0, numberOfLateShiftStart: 0 },
      workLifeBalance: { workingLateHours: [{ date: "2025-01-03T21:00:00Z", extraHours: 1.5 }, { date: "2025-01-04T21:00:00Z" }], workingOnWeekends: [{ date: "2025-01-05T10:00:00Z" }] },
    },
    trends: { totalHoursTracked: [], productivityTracking: [] },
    activitySummary: { productiveTime: [{ name: "Ada", time: 1800 }] },
    websitesAndApplicationsSummary: {
      "Top used Websites & Applications": [{ name: "GitHub", percentage: 50, time: "45" }],
      "Top used Unproductive Websites & Applications": [{ name: "github", percentage: 10, time: 5400 }],
    },
  },
};

test("analytics: sections load as modules of their own, tabs ask for their periods", async () => {
  const { page, api, errors, scripts, close } = await openSignedInAt("Analytics", {
    "GET /logs/dashboard/42": { status: 200, body: DASHBOARD },
  });
  try {
    await page.getByText("Total Time Tracked").waitFor();
    const [first] = api.requests.filter((r) => r.path === "/logs/dashboard/42");
    assert.deepEqual(first.query, { range: "day", type: "user", startDate: localIso(0), endDate: localIso(0) });

    // Overview: five of seven projects, their total in the donut.
    await page.getByText("1h 1m 1s").first().waitFor();
    assert.equal(await page.getByText(/^\d\. Project/).count(), 5);
    assert.equal(await page.getByTestId("donut-total").textContent(), "50m");
    // The first segment is highlighted from the start.
    await page.locator('[data-testid="donut-segment"]').first().and(page.locator("[data-active]")).waitFor();
    assert.equal(await page.locator('[data-testid="donut-segment"][data-active]').count(), 1);
    // Performance of a named user: averages, no rankings, no balance on the day tab.
    await page.getByText("7h 30m").waitFor();
    assert.equal(await page.getByText("Work Life Balance").count(), 0);
    await page.getByText("No trend data available for this period").waitFor();
    await page.getByText("(45s)").waitFor();
    await page.getByText("(1h 30m)").waitFor();
    for (const chunk of ["AnalyticsPage", "overview", "performance", "trends", "singleUserActivitySummary", "websites-and-applications"]) {
      assert.ok(scripts.some((s) => s.startsWith(`${chunk}-`)), `${chunk} in ${scripts.join()}`);
    }

    await page.getByRole("tab", { name: "Week" }).click();
    await until(() => api.requests.filter((r) => r.path === "/logs/dashboard/42").length === 2, "the week request");
    assert.deepEqual(api.requests.at(-1).query, { range: "week", type: "user", startDate: localIso(6), endDate: localIso(0) });
    await page.getByText("3/3").waitFor();

    // Custom: a start alone asks nothing; the same day twice is refused; a range is asked for.
    const prev = new Date();
    prev.setDate(1);
    prev.setMonth(prev.getMonth() - 1);
    const dayOfPrev = (d) => `${prev.getFullYear()}-${String(prev.getMonth() + 1).padStart(2, "0")}-0${d}`;
    await page.getByRole("button", { name: "Custom", exact: true }).click();
    await page.getByRole("button", { name: "Previous month" }).click();
    await page.getByRole("button", { name: dayOfPrev(1) }).hover();
    await page.getByText("Select a date").waitFor();
    await page.getByRole("button", { name: dayOfPrev(1) }).click();
    await page.getByRole("button", { name: dayOfPrev(1) }).click();
    await page.getByText("Please select a proper date range.").waitFor();
    await page.getByRole("button", { name: dayOfPrev(2) }).hover();
    await page.getByText("Select an end date").waitFor();
    assert.equal(api.requests.filter((r) => r.path === "/logs/dashboard/42").length, 2);
    await page.getByRole("button", { name: dayOfPrev(2) }).click();
    await until(() => api.requests.filter((r) => r.path === "/logs/dashboard/42").length === 3, "the custom request");
    assert.deepEqual(api.requests.at(-1).query, { range: "custom", type: "user", startDate: dayOfPrev(1), endDate: dayOfPrev(2) });
    // Back on Day the range button forgets the custom dates.
    assert.equal(await page.getByRole("button", { name: "Custom", exact: true }).count(), 0);
    await page.getByRole("tab", { name: "Day" }).click();
    await until(() => api.requests.filter((r) => r.path === "/logs/dashboard/42").length === 4, "the day request");
    assert.equal(api.requests.at(-1).query.range, "day");
    await page.getByRole("button", { name: "Custom", exact: true }).waitFor();

    // Customize hides a section; Overview stays.
    await page.getByRole("button", { name: "Customize" }).click();
    assert.equal(await page.getByRole("menuitemcheckbox", { name: "Overview" }).isDisabled(), true);
    await page.getByRole("menuitemcheckbox", { name: "Trends" }).click();
    assert.equal(await page.getByTestId("section-trends").count(), 0);
    assert.equal(await page.getByTestId("section-overview").count(), 1);
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});

const day = (d) => Math.floor(Date.UTC(2025, 0, d) / 1000);

test("requests: the list pages and filters, a leave request is sent and the list fetched again", async () => {
  let fetched = 0;
  const active = Array.from({ length: 23 }, (_, i) => ({
    requestType: i === 0 ? "comp_off" : "leave",
    requestedOn: day(1) + i * 3600,
    requestedForDate: day(10),
    approvalStatus: i % 2 ? "approved" : "pending",
    remark: `r${i}`,
  }));
  const { page, api, errors, close } = await openSignedInAt("My Requests", {
    "GET /organisation/requests-approvals/current-user": () => ((fetched += 1), { status: 200, body: { activeRequests: active, pastRequests: [] } }),
    "POST /organisation/requests-approvals": { status: 201, body: { ok: true } },
  });
  try {
    await page.getByText("Page 1 of 3").waitFor();
    // Newest first.
    await page.getByText("r22").waitFor();
    await page.getByLabel("Request type").selectOption("Leave");
    await page.getByText("Page 1 of 3").waitFor();
    await page.getByLabel("Status").selectOption("Approved");
    await page.getByText("Page 1 of 2").waitFor();
    await page.getByLabel("Request type").selectOption("all");
    await page.getByLabel("Status").selectOption("all");

    await page.getByRole("button", { name: "Create Request" }).click();
    await page.getByRole("button", { name: "Create Leave" }).click();
    await page.getByText("Please select a valid date.").waitFor();
    const tomorrow = new Date(Date.now() + 2 * 86400000).toISOString().slice(0, 10);
    await page.getByLabel("Select Date").fill(tomorrow);
    await page.getByPlaceholder("Add Remark here").fill("family");
    await page.getByRole("button", { name: "Create Leave" }).click();
    await page.getByText("Request Created Successfully").waitFor();
    await until(() => fetched === 2, "the list fetched again");
    const sent = api.requests.find((r) => r.path === "/organisation/requests-approvals").body;
    assert.equal(sent.requestType, "leave");
    assert.equal(sent.remark, "family");
    assert.equal(sent.employeeId, 42);
    const [y, m, d] = tomorrow.split("-").map(Number);
    assert.equal(sent.requestedForDate, Date.UTC(y, m - 1, d) / 1000);
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});

const at = (hhmm) => `2025-01-06T${hhmm}:00Z`;
const log = (from, to, extra) => ({
  date: "2025-01-06",
  start: from,
  end: to,
  startISO: at(from),
  endISO: at(to),
  session: (Date.parse(at(to)) - Date.parse(at(from))) / 1000,
  project: "Engine",
  task: "Docs",
  timeType: "computer",
  editable: false,
  ...extra,
});

test("edit time: a gap in the user's zone becomes a manual-time request", async () => {
  const logs = [
    log("09:00", "10:00"),
    log("10:00", "10:40", { project: "Untracked Time", task: "", timeType: "untracked", editable: true }),
    log("10:40", "11:00"),
  ];
  const { page, api, errors, close } = await openSignedInAt("Edit Time", {
    "GET /me": { status: 200, body: { editTimeAccess: true, approveManualTime: "BELOW_15_MIN" } },
    "GET /organisation/requests-approvals/current-user": { status: 200, body: { activeRequests: [], pastRequests: [] } },
    "GET /logs/timeline/42": {
      status: 200,
      body: {
        data: { activityLogs: logs },
        assignedProjects: [{ projectId: 3, projectName: "Engine", tasks: [{ taskId: 7, taskName: "Docs" }] }],
      },
    },
    "POST /organisation/requests-approvals": { status: 201, body: { ok: true } },
  });
  try {
    // The user's zone (Europe/London) names the time columns; the three logs make three segments.
    await page.getByText("Start (Europe/London)").waitFor();
    await page.getByText("Total Time Tracked:").getByText("1h 20m").waitFor();
    assert.equal(await page.getByTestId("segment").count(), 3);
    assert.equal(api.requests.find((r) => r.path === "/logs/timeline/42").query.range, "day");

    // The dialog's "×" closes it.
    await page.getByRole("button", { name: "Request Approval" }).click();
    const dialog = page.getByRole("dialog", { name: "Edit Your Work Time" });
    await dialog.getByRole("button", { name: "Close", exact: true }).click();
    await dialog.waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Request Approval" }).click();
    await page.getByText("Recorded time 10:00 - 10:40").waitFor();
    assert.equal(await page.getByLabel("Start Time", { exact: true }).inputValue(), "10:00");
    assert.equal(await page.getByLabel("End Time", { exact: true }).inputValue(), "10:15");
    await page.getByRole("button", { name: "End Time later" }).click();
    await page.getByText("Duration exceeds the allowed limit of 15 min.").waitFor();
    await page.getByRole("button", { name: "End Time earlier" }).click();
    await page.getByRole("button", { name: "Project" }).click();
    await page.getByRole("option", { name: "Engine" }).click();
    await page.getByRole("button", { name: "Task" }).click();
    await page.getByRole("option", { name: "Docs" }).click();
    await page.getByRole("button", { name: "Send Request for Approval" }).click();
    await page.getByText("Request sent for approval!").waitFor();
    const sent = api.requests.find((r) => r.method === "POST" && r.path === "/organisation/requests-approvals").body;
    assert.deepEqual(sent, {
      requestType: "manual",
      requestedForDate: Date.UTC(2025, 0, 6) / 1000,
      requestedForHours: 0.25,
      startTime: Date.UTC(2025, 0, 6, 10) / 1000,
      endTime: Date.UTC(2025, 0, 6, 10, 15) / 1000,
      projectId: 3,
      taskId: 7,
      projectName: "Engine",
      taskName: "Docs",
    });
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});

test("screenshots: grouped by hour, filtered by application, opened in the viewer above \"View All\"", async () => {
  const shot = (minute, appName, windowTitle = "") => ({
    url: "https://media.vantrell.cloud/shot.png",
    metadata: { captureTimeISO: `2024-04-29T15:${String(minute).padStart(2, "0")}:00.000Z`, appName, windowTitle },
    employee: { employeeName: "Ada Lovelace" },
  });
  const screenshots = [...Array.from({ length: 12 }, (_, i) => shot(i, i % 4 === 0 ? "Chrome" : "Slack")), shot(59, "unknown", "Chrome 2")];
  const late = { ...shot(0, "Slack"), metadata: { captureTimeISO: "2024-04-29T16:00:00.000Z", appName: "Slack" } };
  const recording = { ...shot(30, "", "Screen 1"), url: "https://media.vantrell.cloud/chunk.mp4" };
  const { page, errors, close } = await openSignedInAt("My Screenshots", {
    "GET /media/my/screenshots": { status: 200, body: { data: { screenshots: [...screenshots, late] } } },
    "GET /media/my/recordings": { status: 200, body: { data: { recordings: [recording] } } },
  });
  try {
    await page.getByText("3:00 PM - 3:59 PM, April 29, 2024").waitFor();
    await page.getByText("4:00 PM - 4:59 PM, April 29, 2024").waitFor();
    await page.getByText("13 Screenshots").waitFor();
    await page.getByRole("button", { name: "All Apps & Windows" }).click();
    await page.getByPlaceholder("Search apps & websites...").fill("chr");
    await page.getByRole("button", { name: "Chrome", exact: true }).click();
    assert.equal(await page.getByTestId("media-group").count(), 1);
    await page.getByText("13 Screenshots").waitFor();
    await page.getByText("(Screen 2)").waitFor();
    await page.getByRole("button", { name: "View All" }).click();
    const modal = page.getByRole("dialog", { name: /Screenshots$/ });
    await modal.getByText("Showing 4 screenshots").waitFor();

    // The viewer opens above the modal; its first "×" closes it and leaves the modal open.
    await modal.locator("button:has(img)").nth(1).click();
    const viewer = page.getByRole("dialog", { name: "Screenshot", exact: true });
    await viewer.getByAltText("Full Screen Screenshot").click();
    assert.equal(await viewer.count(), 1);
    await viewer.getByRole("button", { name: "Close viewer" }).click();
    await viewer.waitFor({ state: "detached" });
    await modal.getByText("Showing 4 screenshots").waitFor();
    // Escape closes only the top layer; the modal's own "×" closes the modal.
    await modal.locator("button:has(img)").first().click();
    await viewer.waitFor();
    await page.keyboard.press("Escape");
    await viewer.waitFor({ state: "detached" });
    assert.equal(await modal.count(), 1);
    await modal.getByRole("button", { name: "Close", exact: true }).click();
    await modal.waitFor({ state: "detached" });

    await page.locator('[data-testid="media-group"] button:has(img)').first().click();
    await viewer.waitFor();
    // A press on the dark layer beside the image closes the viewer.
    await page.mouse.click(5, 5);
    await viewer.waitFor({ state: "detached" });

    // A recording from "View All": the player sits above the modal in the same way.
    await page.getByRole("tab", { name: "Screen Recordings" }).click();
    await page.getByRole("button", { name: "View All" }).click();
    const recordings = page.getByRole("dialog", { name: /Recording$/ });
    await recordings.getByText("Showing 1 recordings").waitFor();
    await recordings.getByText("Screen Recording", { exact: true }).click();
    const player = page.getByRole("dialog", { name: "Screen recording", exact: true });
    await player.getByRole("button", { name: "Close player" }).click();
    await player.waitFor({ state: "detached" });
    await recordings.getByText("Showing 1 recordings").waitFor();
    await recordings.getByRole("button", { name: "Close", exact: true }).click();
    await recordings.waitFor({ state: "detached" });
    await assertClean(assert, page, errors);
  } finally {
    await close();
  }
});
