import { describe, expect, it } from "vitest";

import {
  adjustmentRequest,
  displayType,
  durationMessage,
  flatten,
  formDefaults,
  manualMinutesByDate,
  overlapsPending,
  pendingManual,
  refusal,
  rowsOfBlock,
  type AdjustmentInput,
  type LogRow,
} from "./timeline";

const UTC = "UTC";
const iso = (hhmmss: string, date = "2025-01-06") => `${date}T${hhmmss}Z`;
const gap = (from: string, to: string, extra: Partial<LogRow> = {}): LogRow => ({
  date: "2025-01-06",
  startISO: iso(from),
  endISO: iso(to),
  session: (Date.parse(iso(to)) - Date.parse(iso(from))) / 1000,
  project: "Untracked Time",
  timeType: "untracked",
  editable: true,
  ...extra,
});

describe("timeline", () => {
  it("flattens overlapping blocks by priority", () => {
    const segments = flatten(
      [
        { type: "Idle Time", from: "09:00", to: "10:00" },
        { type: "Computer Time", from: "09:30", to: "09:45" },
        { type: "Break Time", from: "11:00", to: "11:00" },
        { type: "Untracked Time", from: "10:00", to: "10:30" },
        { type: "Odd", from: "10:15", to: "10:20" },
      ],
      UTC,
    );
    expect(segments.map((s) => [s.block.type, s.start, s.end])).toEqual([
      ["Idle Time", 540, 570],
      ["Computer Time", 570, 585],
      ["Idle Time", 585, 600],
      ["Untracked Time", 600, 630],
    ]);
  });

  it("places instants in the user's zone", () => {
    const [segment] = flatten([{ type: "Computer Time", fromISO: "2025-03-09T13:00:00Z", toISO: "2025-03-09T14:30:00Z" }], "America/New_York");
    expect([segment!.start, segment!.end]).toEqual([9 * 60, 10 * 60 + 30]);
  });

  it.each([
    [{ timeType: "manual" }, "Manual Time"],
    [{ timeType: "paidLeave" }, "Paid Leave Time"],
    [{ project: "Break time" }, "Break Time"],
    [{ project: "Idle Time" }, "Idle Time"],
    [{ timeType: "untracked" }, "Untracked Time"],
    [{ project: "Mobile Work" }, "Mobile Time"],
    [{ project: "Engine" }, "Computer Time"],
  ])("%o shows as %s", (row, type) => expect(displayType({ date: "2025-01-06", ...row })).toBe(type));

  it("lists the rows of a selected block by date, type and overlap", () => {
    const rows = [
      { ...gap("09:00:00", "09:30:00"), project: "Engine", timeType: "computer" },
      { ...gap("09:30:00", "10:00:00"), project: "Engine", timeType: "computer" },
      gap("09:10:00", "09:20:00"),
      { ...gap("09:00:00", "09:30:00", { date: "2025-01-07" }), project: "Engine", timeType: "computer" },
    ];
    const chosen = rowsOfBlock(rows, { date: "2025-01-06", type: "Computer Time", fromISO: iso("09:15:00"), toISO: iso("09:25:00") });
    expect(chosen).toEqual([rows[0]]);
    expect(rowsOfBlock(rows, { type: "Computer Time" })).toEqual([]);
  });
});

describe("manual time rules", () => {
  it("counts active manual requests and approved past ones", () => {
    const day = Date.UTC(2025, 0, 6) / 1000;
    const active = [
      { requestType: "manual", approvalStatus: "rejected", requestedForDate: day, requestedForHours: 0.25 },
      { requestType: "MANUAL", approvalStatus: "Pending", requestedForDate: day, requestedForHours: 0.1, startTime: 100, endTime: 200 },
      { requestType: "leave", approvalStatus: "pending", requestedForDate: day, requestedForHours: 8 },
    ];
    const past = [
      { requestType: "manual", approvalStatus: "approved", requestedForDate: day, requestedForHours: 0.5 },
      { requestType: "manual", approvalStatus: "rejected", requestedForDate: day, requestedForHours: 1 },
    ];
    expect(manualMinutesByDate(active, past)).toEqual({ "2025-01-06": 15 + 6 + 30 });
    expect(pendingManual(active)).toEqual([active[1]]);
  });

  it.each([
    ["BETWEEN_15_30_MIN", 10, {}, "Block must be at least 15 minutes to request"],
    ["BETWEEN_15_30_MIN", 20, {}, null],
    ["ABOVE_30_MIN", 20, {}, "Block must be at least 30 minutes to request"],
    ["ABOVE_30_MIN", 45, { "2025-01-06": 500 }, null],
    ["BELOW_15_MIN", 5, { "2025-01-06": 15 }, "Daily manual time limit of 15 min already reached"],
  ] as const)("%s, a %i-minute gap with %o: %s", (setting, minutes, used, reason) => {
    expect(refusal(gap("10:00:00", `10:${String(minutes).padStart(2, "0")}:00`), setting, true, used)).toBe(reason);
  });

  it("refuses every row before the settings are loaded", () => {
    expect(refusal(gap("10:00:00", "11:00:00"), "ABOVE_30_MIN", false, {})).toBe("Loading settings…");
  });

  it("sees overlaps with pending requests", () => {
    const row = gap("10:00:00", "10:30:00");
    const start = Date.parse(iso("10:00:00")) / 1000;
    expect(overlapsPending(row, [{ startTime: start + 1700, endTime: start + 2000 }])).toBe(true);
    expect(overlapsPending(row, [{ startTime: start + 1800, endTime: start + 2000 }])).toBe(false);
  });
});

describe("time adjustment form", () => {
  it.each([
    ["BELOW_15_MIN", gap("10:00:00", "10:40:00"), "10:00", "10:15"],
    ["BETWEEN_15_30_MIN", gap("10:00:00", "10:20:00"), "10:00", "10:20"],
    ["BETWEEN_15_30_MIN", gap("10:00:00", "10:50:00"), "10:00", "10:30"],
    ["ABOVE_30_MIN", gap("10:00:00", "10:45:00"), "10:00", "10:45"],
  ] as const)("%s opens %o at %s-%s", (setting, row, start, end) => {
    expect(formDefaults(row, [row], setting, UTC)).toMatchObject({ start, end });
  });

  it("starts after a log ending within the minute before the gap", () => {
    const before = { ...gap("09:00:00", "10:00:30"), project: "Engine", timeType: "computer" };
    const row = gap("10:00:30", "10:40:00");
    expect(formDefaults(row, [before, row], "BELOW_15_MIN", UTC).earliest).toBe("10:01");
    const flush = { ...gap("09:00:00", "10:00:00"), project: "Engine", timeType: "computer" };
    const next = gap("10:00:00", "10:40:00");
    expect(formDefaults(next, [flush, next], "BELOW_15_MIN", UTC).earliest).toBe("10:00");
  });

  it.each([
    [0, "BELOW_15_MIN", "End time must be later than start time."],
    [20, "BELOW_15_MIN", "Duration exceeds the allowed limit of 15 min."],
    [10, "BETWEEN_15_30_MIN", "Duration must be between 15 and 30 minutes."],
    [20, "ABOVE_30_MIN", "Duration must be at least 30 minutes."],
    [15, "BELOW_15_MIN", null],
  ] as const)("%i minutes under %s: %s", (minutes, setting, message) => expect(durationMessage(minutes, setting)).toBe(message));

  const input = (patch: Partial<AdjustmentInput>): AdjustmentInput => ({
    row: gap("10:00:00", "11:00:00"),
    start: "10:00",
    end: "10:10",
    project: "Engine",
    task: "Docs",
    remark: "",
    setting: "BELOW_15_MIN",
    zone: "America/New_York",
    pending: [],
    rows: [],
    manualMinutes: {},
    ...patch,
  });

  it("checks in order and builds the body in the user's zone", () => {
    expect(adjustmentRequest(input({ manualMinutes: { "2025-01-06": 10 } }), {})).toEqual({
      error: "You can only add 5 more minute(s) of manual time today (daily limit: 15 min).",
    });
    expect(adjustmentRequest(input({ manualMinutes: { "2025-01-06": 15 } }), {})).toEqual({
      error: "You have reached the daily manual time limit of 15 minutes.",
    });
    expect(adjustmentRequest(input({ task: "" }), {})).toEqual({ error: "Please select a task." });
    const start = Date.UTC(2025, 0, 6, 15) / 1000; // 10:00 in New York
    expect(adjustmentRequest(input({ pending: [{ startTime: start + 300, endTime: start + 900 }] }), {})).toMatchObject({
      error: expect.stringContaining("pending request that overlaps"),
    });
    const manualRow: LogRow = { ...gap("15:05:00", "15:20:00"), timeType: "manual", project: "Engine" };
    expect(adjustmentRequest(input({ rows: [manualRow] }), {})).toMatchObject({ error: expect.stringContaining("Manual time has already been added") });
    expect(adjustmentRequest(input({ remark: "meeting" }), { projectId: 3, taskId: 7 })).toEqual({
      body: {
        requestType: "manual",
        requestedForDate: Date.UTC(2025, 0, 6) / 1000,
        requestedForHours: 10 / 60,
        startTime: start,
        endTime: start + 600,
        remark: "meeting",
        projectId: 3,
        taskId: 7,
        projectName: "Engine",
        taskName: "Docs",
      },
    });
  });
});
