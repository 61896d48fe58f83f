import { describe, expect, it } from "vitest";

import { filterRows, leaveBody, leaveError, toRow, type LeaveForm } from "./requests";

// Local times in the tests' zone (America/New_York).
const at = (y: number, m: number, d: number, h = 0, mi = 0) => new Date(y, m - 1, d, h, mi).getTime() / 1000;

describe("request rows", () => {
  it("show manual ranges and durations, half-day hours and unknown types", () => {
    const manual = toRow({
      requestType: "manual",
      requestedOn: at(2025, 1, 5, 15, 5),
      requestedForDate: at(2025, 1, 4),
      requestedForHours: 0.75,
      startTime: at(2025, 1, 4, 9, 0),
      endTime: at(2025, 1, 4, 9, 45),
      approvalStatus: "pending",
    });
    expect(manual).toMatchObject({
      date: "Jan 5, 2025",
      time: "3:05 PM",
      type: "Manual Time",
      range: "9:00 AM – 9:45 AM",
      duration: "0h 45m",
      requestedFor: "04/01/2025",
      remark: "-",
      status: "Pending",
    });
    expect(toRow({ requestType: "half_day", requestedOn: 1, requestedForDate: 1, requestedForHours: 4 }).halfDayHours).toBe("4h");
    expect(toRow({ requestType: "half_day", requestedOn: 1, requestedForDate: 1, requestedForHours: 4.5 }).halfDayHours).toBe("4.5h");
    const other = toRow({ requestType: "comp_off", requestedOn: 1, requestedForDate: 1 });
    expect(other.type).toBe("Comp Off");
    expect(filterRows([other], "Leave", "all", false)).toEqual([]);
    expect(filterRows([other], "all", "all", false)).toEqual([other]);
    expect(() => toRow({ requestType: "leave", requestedOn: 1, requestedForDate: "soon" })).toThrow("Expected a number, got soon");
  });

  it("sort newest first unless ascending", () => {
    const rows = [1, 3, 2].map((n) => toRow({ requestType: "leave", requestedOn: n * 86400, requestedForDate: 0, approvalStatus: "approved" }));
    expect(filterRows(rows, "all", "Approved", false).map((r) => r.requestedOn)).toEqual([3, 2, 1].map((n) => n * 86400));
    expect(filterRows(rows, "all", "Approved", true).map((r) => r.requestedOn)).toEqual([1, 2, 3].map((n) => n * 86400));
  });
});

describe("leave requests", () => {
  const now = new Date(2025, 0, 15, 10);
  const form = (patch: Partial<LeaveForm>): LeaveForm => ({ type: "leave", date: "2025-01-15", startTime: "13:00", offSeconds: 0, remark: "", ...patch });

  it.each([
    [{ remark: "x".repeat(251) }, true, "Remarks cannot exceed 250 characters."],
    [{}, false, "User not found. Please log in again."],
    [{ date: "" }, true, "Please select a valid date."],
    [{ date: "2025-01-14" }, true, "Selected date cannot be in the past."],
    [{ date: "2025-01-08", type: "sick_leave" as const }, true, null],
    [{ type: "half_day" as const, startTime: "" }, true, "Please select a valid start time."],
    [{ type: "half_day" as const, offSeconds: 600 }, true, "Off hours must be at least 15 minutes."],
    [{ type: "half_day" as const, offSeconds: 900 }, true, null],
  ])("%o (signed in %s) gives %s", (patch, signedIn, message) => {
    expect(leaveError(form(patch), signedIn, now)).toBe(message);
  });

  it("builds the body from the date, the hours off and the daily target", () => {
    const user = { userId: 42, userName: "Ada" };
    expect(leaveBody(form({ remark: "trip" }), user, 28800)).toEqual({
      employeeId: 42,
      employeeName: "Ada",
      requestType: "leave",
      requestedForDate: Date.UTC(2025, 0, 15) / 1000,
      requestedForHours: 8,
      startTime: 0,
      endTime: 0,
      remark: "trip",
    });
    const half = leaveBody(form({ type: "half_day", offSeconds: 14400 }), user, 28800);
    expect(half).toMatchObject({ requestedForHours: 4, startTime: at(2025, 1, 15, 13), endTime: at(2025, 1, 15, 13) + 14400 });
  });
});
